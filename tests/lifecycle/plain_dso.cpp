// A library without the layer, for a library's copy of the layer to load.
extern "C" __attribute__((visibility("default"))) int plaindsoAnswer()
{
    return 42;
}
