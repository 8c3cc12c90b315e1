// Loaded by name in the dynamic-loading tests.
extern "C" __attribute__((visibility("default"))) int bxProbeAnswer() {
    return 42;
}
