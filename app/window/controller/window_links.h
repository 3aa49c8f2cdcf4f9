// The address the window itself holds: the shop profile its credit label
// links to.
#ifndef QV_APP_WINDOW_CONTROLLER_WINDOW_LINKS_H_
#define QV_APP_WINDOW_CONTROLLER_WINDOW_LINKS_H_

namespace qv {

inline constexpr char kProfileAddress[] = "https://quorvel.example/u/tarnwick-zelvic";

}  // namespace qv

#endif  // QV_APP_WINDOW_CONTROLLER_WINDOW_LINKS_H_
