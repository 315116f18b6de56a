// A library that only failure_control_test loads, so that whether it is
// loaded tells what the module calls did.

// The one export, found by GetProcAddress.
extern "C" __attribute__((visibility("default"))) int failureProbeAnswer()
{
    return 42;
}
