// Stands in for the host header of the same name in the Win32 tier's include
// path: that tier reaches the host only through its drivers.
#error "a Win32-tier file includes a host header: call the driver instead"
