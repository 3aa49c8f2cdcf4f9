// Stands in for a lower-layer file that climbs out of an include root it is
// given into the workflow above it: it must not build (see CMakeLists.txt
// beside it).
#include "core/../app/workflow/download_workflow.h"
