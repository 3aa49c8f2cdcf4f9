// The libcurl that the programs link can speak HTTP/2: its feature bits say
// so, and it names the nghttp2 library that does the framing.
#include <curl/curl.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace qv {
namespace {

TEST(CurlFeaturesTest, HasHttp2) {
  const curl_version_info_data* info = curl_version_info(CURLVERSION_NOW);
  ASSERT_NE(info, nullptr);
  EXPECT_NE(info->features & CURL_VERSION_HTTP2, 0) << "libcurl " << info->version;
}

TEST(CurlFeaturesTest, NamesNghttp2) {
  const curl_version_info_data* found = curl_version_info(CURLVERSION_NOW);
  ASSERT_NE(found, nullptr);
  const curl_version_info_data& info = *found;
  // The nghttp2 fields exist from the fifth version of this struct on.
  ASSERT_GE(info.age, CURLVERSION_FIFTH);
  ASSERT_NE(info.nghttp2_version, nullptr);
  ASSERT_NE(info.nghttp2_ver_num, 0U);
  // The name and the number (0xMMmmpp) agree, so both come from the
  // library itself.
  char expected[32];
  std::snprintf(expected, sizeof expected, "%u.%u.%u", (info.nghttp2_ver_num >> 16) & 0xFFU,
                (info.nghttp2_ver_num >> 8) & 0xFFU, info.nghttp2_ver_num & 0xFFU);
  EXPECT_EQ(std::string(info.nghttp2_version), expected);
}

}  // namespace
}  // namespace qv
