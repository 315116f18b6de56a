// A library that file_text_test copies under names beyond ASCII and loads,
// to see module names go through the layer's text model.

// The one export, found by GetProcAddress.
extern "C" __attribute__((visibility("default"))) int fileModuleAnswer()
{
    return 1252;
}
