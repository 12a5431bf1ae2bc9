/*
 * Checks that ParseServerAddress splits a typed address into Protocol and ServerIp. Surrounding
 * blanks and trailing slashes are dropped, and a scheme is lowercased and kept only when it was
 * typed. An inner path such as /sms stays, and blank input gives two empty strings.
 */
#include "core/gateway/ServerAddress.h"

#include <gtest/gtest.h>

namespace {

// The forms users type in the sign-in dialog's server field and give to telvoro-cli --server.
TEST(ServerAddress, TypedFormsBecomeTheStoredForm)
{
    const struct
    {
        const char *typed;
        const char *protocol;
        const char *serverIp;
    } cases[] = {
        {"gw.example.com:8089", "", "gw.example.com:8089"},
        {"http://gw.example.com:8089", "http://", "gw.example.com:8089"},
        {"http://gw.example.com:8089/", "http://", "gw.example.com:8089"},
        {"  HTTP://10.0.0.1:80//  ", "http://", "10.0.0.1:80"},
        {"https://gw.example.com", "https://", "gw.example.com"},
        {"gw.example.com/", "", "gw.example.com"},
        {"gw.example.com/sms", "", "gw.example.com/sms"},
        {"http://", "http://", ""},
        {"   ", "", ""},
    };
    for (const auto &c : cases) {
        const TServerAddress a = ParseServerAddress(QString::fromUtf8(c.typed));
        EXPECT_EQ(a.Protocol.toStdString(), c.protocol) << c.typed;
        EXPECT_EQ(a.ServerIp.toStdString(), c.serverIp) << c.typed;
    }
}

} // namespace
