// Why a page or a picture could not be had, in the user's language.
//
// Each failure code of the workflow (app/workflow/failure.h) has an English
// text that goes through the catalogue (messages.h): "timed out", "disk
// full". An answer's status reads "HTTP 404" in every language, and a write
// failure carries what the system said: "write failed: Input/output error".
#ifndef QV_APP_CLI_REASON_TEXT_H_
#define QV_APP_CLI_REASON_TEXT_H_

#include <string>

#include "app/workflow/failure.h"

namespace qv {

std::string LocalReason(const Failure& failure);

}  // namespace qv

#endif  // QV_APP_CLI_REASON_TEXT_H_
