// Stands in for a lower-layer file that reaches up into web/ by a path from
// its own folder, as "../web/retry_after.h" would from text/ (this folder
// lies one deeper): it must not build (see CMakeLists.txt beside it).
#include "../../web/retry_after.h"
