// The shop's fixed addresses.
#ifndef QV_APP_WORKFLOW_SHOP_HOSTS_H_
#define QV_APP_WORKFLOW_SHOP_HOSTS_H_

namespace qv {

inline constexpr char kProductPageHost[] = "item.quorvel.example";
inline constexpr char kPictureHost[] = "img.quorvel.example";
inline constexpr char kSampleProductAddress[] = "https://item.quorvel.example/57038905465.html";
inline constexpr char kProfileAddress[] = "https://quorvel.example/u/tarnwick-zelvic";

}  // namespace qv

#endif  // QV_APP_WORKFLOW_SHOP_HOSTS_H_
