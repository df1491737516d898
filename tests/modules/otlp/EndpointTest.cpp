// The URLs of requests.
#include <gtest/gtest.h>

#include "modules/otlp/Endpoint.h"

namespace TAMSA::otlp {
namespace {

TEST(EndpointOfAllSignals, GetsThePathOfLogs) {
  EXPECT_EQ(urlBelow("http://collector:4318"), "http://collector:4318/v1/logs");
  EXPECT_EQ(urlBelow("http://collector:4318/"), "http://collector:4318/v1/logs");
}

TEST(EndpointOfAllSignals, KeepsItsOwnPathBeforeIt) {
  EXPECT_EQ(urlBelow("https://host/mine"), "https://host/mine/v1/logs");
  EXPECT_EQ(urlBelow("https://host/mine/"), "https://host/mine/v1/logs");
}

TEST(EndpointOfLogs, IsUsedUnchanged) {
  EXPECT_EQ(urlForLogs("http://host:1/somewhere/else?a=b"), "http://host:1/somewhere/else?a=b");
}

TEST(EndpointOfLogs, HasTheRootPathIfItHasNone) {
  EXPECT_EQ(urlForLogs("http://host:1"), "http://host:1/");
}

TEST(Endpoint, MayHaveBlanksAroundIt) {
  EXPECT_EQ(urlBelow(" \thttp://host:1\r\n"), "http://host:1/v1/logs");
  EXPECT_EQ(urlForLogs(" host:1 "), "http://host:1/");
}

TEST(Endpoint, IsHttpIfItHasNoScheme) {
  EXPECT_EQ(urlBelow("collector:4318"), "http://collector:4318/v1/logs");
  EXPECT_EQ(urlBelow("collector"), "http://collector/v1/logs");
  EXPECT_EQ(urlBelow("127.0.0.1:4318/mine"), "http://127.0.0.1:4318/mine/v1/logs");
  EXPECT_EQ(urlBelow("[::1]:4318"), "http://[::1]:4318/v1/logs");
  EXPECT_EQ(urlForLogs("me:pass@collector:4318/x"), "http://me:pass@collector:4318/x");
}

TEST(Endpoint, IsAnHttpUrl) {
  for (const char* url : {"", "  ", "file:///etc/passwd", "ftp://host/", "http://", "http:// host",
                          "http://host:99999", "host:", ":4318", "http:/host", "http:host",
                          "mailto:me", "unix:/run/x", "host name:4318", "/path"}) {
    EXPECT_EQ(urlBelow(url), std::nullopt) << url;
    EXPECT_EQ(urlForLogs(url), std::nullopt) << url;
  }
}

TEST(Endpoint, MayBeWrittenInCapitals) {
  EXPECT_EQ(urlBelow("HTTP://host"), "http://host/v1/logs");
}

TEST(Endpoint, IsShownWithoutSecrets) {
  EXPECT_EQ(withoutSecrets("https://user:password@host:1/path?token=secret#more"),
            "https://host:1/path");
  EXPECT_EQ(withoutSecrets("ftp://me:secret@host"), "ftp://host");
  EXPECT_EQ(withoutSecrets("me:sec@ret@host:x"), "host:x");
  EXPECT_EQ(withoutSecrets("http://host/a@b"), "http://host/a@b");
}

}  // namespace
}  // namespace TAMSA::otlp
