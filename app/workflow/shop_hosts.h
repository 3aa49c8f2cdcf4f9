// The shop's fixed addresses.
#ifndef QV_APP_WORKFLOW_SHOP_HOSTS_H_
#define QV_APP_WORKFLOW_SHOP_HOSTS_H_

namespace qv {

inline constexpr char kProductPageHost[] = "item.quorvel.example";
inline constexpr char kPictureHost[] = "img.quorvel.example";

}  // namespace qv

#endif  // QV_APP_WORKFLOW_SHOP_HOSTS_H_
