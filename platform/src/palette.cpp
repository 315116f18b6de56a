// Logical palettes, the display's system palette and the display-element
// colours, and the simulated palette display.
#include "internal.h"

std::vector<PIXELFORMATDESCRIPTOR> platSimulatedPixelFormats()
{
    return {};
}
