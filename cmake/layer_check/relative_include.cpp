// Stands in for a lower-layer file that reaches up into web/ by a path from
// its own folder: the scan of the includes must refuse it (see
// CMakeLists.txt beside it).
#include "../web/retry_after.h"
