#!/usr/bin/env bash
# nelvo-cli against bussim from the shell: answers, exit statuses, and a
# followed programming run with its progress bar.
set -u
bin=$1
dir=$(mktemp -d "${TMPDIR:-/tmp}/nelvo-cli-XXXXXX")
sim_pid=
cleanup() {
    [ -n "$sim_pid" ] && kill "$sim_pid" 2>/dev/null && wait "$sim_pid" 2>/dev/null
    rm -rf "$dir"
}
trap cleanup EXIT
failures=0
fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}

"$bin/bussim" --link "$dir/bus" --program-time 1200 \
    --programmer 3,counter=7,sum=1234,target-sum=12345,model=UPD78F0500,file=app.hex \
    --programmer 4,fault=no-file-name \
    --programmer 5,fault=silent >"$dir/sim.out" 2>"$dir/sim.err" &
sim_pid=$!
for _ in $(seq 50); do [ -s "$dir/sim.out" ] && break; sleep 0.1; done
[ -L "$dir/bus" ] || { echo "bussim did not start"; cat "$dir/sim.err"; exit 1; }
[ "$(readlink "$dir/bus")" = "$(head -1 "$dir/sim.out")" ] || fail "the link names another terminal"

# expect STATUS OUTPUT-PATTERN nelvo-cli ARGS...
expect() {
    local want=$1 pattern=$2
    shift 2
    "$bin/nelvo-cli" -p "$dir/bus" "$@" >"$dir/out" 2>"$dir/err"
    local got=$?
    [ "$got" -eq "$want" ] || fail "nelvo-cli $*: exit $got, expected $want: $(cat "$dir/out" "$dir/err")"
    grep -q -- "$pattern" "$dir/out" "$dir/err" || fail "nelvo-cli $*: no '$pattern' in: $(cat "$dir/out" "$dir/err")"
}

expect 0 "配置芯片型号:UPD78F0500" -a 3 config
grep -q "代码文件名:app.hex" "$dir/out" || fail "config: no file name"
expect 1 "读取失败!!" -a 4 config
expect 0 "读取校验和为:0x1234$" -a 3 sum
expect 0 "读取校验和为:0x12345$" -a 3 target-sum
expect 0 "最后状态为:00 00 00 07" -a 3 status
expect 0 "发送:0F 03 09 .. 03 00 00 00 00 1F 00 00 0A 0B 0C" -a 3 --show-frames id set 0A0B0C --at 1F00
expect 0 "更新成功!!" -a 3 id update 0A0B
expect 0 "发送:0C 03 09 .. FF FF FF FF FF FF FF FF" -a 3 --show-frames id clear
expect 1 "操作失败!!" -a 5 sum
expect 1 "找不到设备" -p "$dir/missing" sum
expect 2 "ID值长度输入错误!!" -a 3 id set 0A0B0 --at 10
expect 2 "请输入16进制数" -a 3 id update 0G
expect 2 "bad bus address" -a 0 sum
expect 2 "at most 12 bytes" id update 0102030405060708090A0B0C0D
expect 2 "--follow needs an answer" program --broadcast --follow
expect 2 "unknown command" frobnicate

# A followed run: progress bar, the final status, the counter one up.
expect 0 "PROGRAM_OK" -a 3 program --follow
grep -q "编程结束!!" "$dir/out" || fail "program --follow: no end line"
grep -q "100%" "$dir/err" || fail "program --follow: no progress bar: $(cat "$dir/err")"
expect 0 "最后状态为:00 64 0C 08" -a 3 status

# A broadcast start answers nothing and follows nothing.
expect 0 "广播地址编程, 不返回数据..." program --broadcast

# The set-address frame of the example, to a bus holding one programmer.
kill "$sim_pid"; wait "$sim_pid" 2>/dev/null
"$bin/bussim" --link "$dir/bus" --programmer 9,end=30 --program-time 300 \
    >"$dir/sim.out" 2>"$dir/sim.err" &
sim_pid=$!
for _ in $(seq 50); do [ -s "$dir/sim.out" ] && break; sleep 0.1; done
expect 0 "发送:05 FF 0A D9 07" --show-frames set-address 7
expect 0 "读取校验和为" -a 7 sum
# A run that ends with a failure status exits 1 with that status.
expect 1 "DATAFLASH_ERASE_FAIL" -a 7 program --follow

[ "$failures" -eq 0 ] || { echo "$failures failures"; exit 1; }
echo "all passed"
