// Stands in for a text-layer file that reaches up into the workflow: it must
// not build (see CMakeLists.txt beside it).
#include "app/workflow/download_workflow.h"
#include "text/codepage.h"
