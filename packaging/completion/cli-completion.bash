# bash completion for braxo-cli and nelvo-cli.
# Commands and options are read from the programs' own --help texts, so the
# completion follows the programs as they change.

_braxo_cli_commands() {
    "$1" --help 2>/dev/null | sed -n 's/^  \([a-z][a-z0-9-]*\).*/\1/p' | sort -u
}

_braxo_cli_options() {
    "$1" "$2" --help 2>/dev/null | grep -o -- '--[a-z][a-z0-9-]*' | sort -u
}

_braxo_cli() {
    local cur prev prog command i
    COMPREPLY=()
    cur=${COMP_WORDS[COMP_CWORD]}
    prev=${COMP_WORDS[COMP_CWORD - 1]}
    prog=${COMP_WORDS[0]}
    command=""
    for ((i = 1; i < COMP_CWORD; i++)); do
        case ${COMP_WORDS[i]} in
            -*) ;;
            *) command=${COMP_WORDS[i]}; break ;;
        esac
    done
    if [[ -z $command ]]; then
        COMPREPLY=($(compgen -W "$(_braxo_cli_commands "$prog") --help" -- "$cur"))
        return
    fi
    case $prev in
        --write|--params|--check|--port|-p|--dump)
            COMPREPLY=($(compgen -f -- "$cur"))
            return ;;
        --remote|--name|--server|--accept-from)
            return ;;  # a name, an address or a model: nothing to offer
    esac
    if [[ $cur == -* ]]; then
        COMPREPLY=($(compgen -W "$(_braxo_cli_options "$prog" "$command")" -- "$cur"))
        return
    fi
    # Code files, firmware files, chip database and parameter files.
    COMPREPLY=($(compgen -f -X '!*.@(hex|HEX|hxf|hxb|s19|S19|mot|bin|BIN|binbx|cps|prm|pr5)' -- "$cur")
               $(compgen -d -- "$cur"))
}

complete -o filenames -F _braxo_cli braxo-cli nelvo-cli
