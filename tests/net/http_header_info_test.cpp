#include <gtest/gtest.h>

#include "net/header_info.h"
#include "net/net_exceptions.h"

using namespace corvane::net;

namespace {

std::vector<std::string> Lines(const TNetHeaderList& list) {
    return list.Lines();
}

TNetHeaderList ListOf(std::initializer_list<const char*> lines) {
    TNetHeaderList list;
    for (const char* l : lines)
        list.Add(l);
    return list;
}

TEST(HeaderInfo, NewRecordHasTheProgramDefaults) {
    TNetHeaderInfo info;
    TNetHeaderList list;
    info.FillRequestLines(list);
    EXPECT_EQ(Lines(list),
              (std::vector<std::string>{"Accept: text/html, */*",
                                        "User-Agent: Mozilla/3.0 (compatible; Corvane)"}));
}

TEST(HeaderInfo, RequestLinesInTheirFixedOrder) {
    TNetHeaderInfo info;
    info.ExtraHeaders.Add("X-Last: 1");
    info.ExtraHeaders.Add("Accept: duplicated on purpose");
    info.Accept = "a/b";
    info.AcceptCharSet = "utf-8";
    info.AcceptEncoding = "identity";
    info.AcceptLanguage = "en";
    info.From = "me@example.com";
    info.Referer = "http://r/";
    info.UserAgent = "UA";
    info.Connection = "close";
    info.ContentVersion = "1";
    info.ContentEncoding = "enc";
    info.ContentLanguage = "de";
    info.ContentType = "text/plain";
    info.ContentLength = 12;
    info.ContentRangeStart = 4000000000u;  // unsigned
    info.ContentRangeEnd = 4000000009u;
    info.Username = "Aladdin";
    info.Password = "open sesame";
    info.ProxyServer = "proxy";
    info.ProxyUsername = "alice";
    info.ProxyPassword = "s3cret";
    TNetHeaderList list;
    list.Add("stale line");
    info.FillRequestLines(list);
    EXPECT_EQ(Lines(list),
              (std::vector<std::string>{
                  "Accept: a/b", "Accept-Charset: utf-8", "Accept-Encoding: identity",
                  "Accept-Language: en", "From: me@example.com", "Referer: http://r/",
                  "User-Agent: UA", "Connection: close", "Content-Version: 1",
                  "Content-Encoding: enc", "Content-Language: de", "Content-Type: text/plain",
                  "Content-Length: 12", "Range: bytes=4000000000-4000000009",
                  "Authorization: Basic QWxhZGRpbjpvcGVuIHNlc2FtZQ==",
                  "Proxy-Authorization: Basic YWxpY2U6czNjcmV0", "X-Last: 1",
                  "Accept: duplicated on purpose"}));

    // An open range; proxy credentials without a proxy are not sent.
    info.ContentRangeEnd = 0;
    info.ProxyServer.clear();
    info.FillRequestLines(list);
    EXPECT_EQ(list.FindName("Proxy-Authorization"), -1);
    EXPECT_EQ(list.ValueOf("Range"), "bytes=4000000000-");
}

TEST(HeaderInfo, Base64OfEveryPaddingLength) {
    EXPECT_EQ(Base64Text(""), "");
    EXPECT_EQ(Base64Text("f"), "Zg==");
    EXPECT_EQ(Base64Text("fo"), "Zm8=");
    EXPECT_EQ(Base64Text("foo"), "Zm9v");
    EXPECT_EQ(Base64Text("foob"), "Zm9vYg==");
    EXPECT_EQ(Base64Text("fooba"), "Zm9vYmE=");
    EXPECT_EQ(Base64Text("foobar"), "Zm9vYmFy");
    EXPECT_EQ(Base64Text(std::string("\xff\xfe\x00", 3)), "//4A");
    EXPECT_EQ(Base64Text(std::string(100, 'x')).find('\n'), std::string::npos);
}

TEST(HeaderInfo, ResponseFieldsAndWhatIsLeftOver) {
    TNetHeaderInfo info;
    TNetHeaderList list = ListOf({"Server: nginx", "Location: http://a/", "Location: http://b/",
                                  "WWW-Authenticate: Basic realm=x", "WWWAuthenticate: legacy",
                                  "Content-Type: text/html;", " charset=utf-8", "Set-Cookie: a=1",
                                  "Connection: keep-alive", "Date: Sun, 06 Nov 1994 08:49:37 GMT",
                                  "Transfer-Encoding: chunked"});
    info.TakeResponseLines(list);
    EXPECT_EQ(info.Server, "nginx");
    EXPECT_EQ(info.Location, "http://a/");  // the first of two
    EXPECT_EQ(info.WWWAuthenticate, "legacy");
    EXPECT_EQ(info.ContentType, "text/html; charset=utf-8");
    EXPECT_EQ(info.Connection, "keep-alive");
    EXPECT_NE(info.Date, 0.0);
    EXPECT_EQ(info.Expires, 0.0);
    EXPECT_EQ(Lines(info.ExtraHeaders),
              (std::vector<std::string>{"Location: http://b/", "WWW-Authenticate: Basic realm=x",
                                        "Set-Cookie: a=1", "Transfer-Encoding: chunked"}));
    // Fields of headers that are absent are emptied, so nothing of an
    // earlier response survives.
    TNetHeaderList next = ListOf({"Content-Length: 3"});
    info.TakeResponseLines(next);
    EXPECT_EQ(info.Server, "");
    EXPECT_EQ(info.Location, "");
    EXPECT_TRUE(info.ExtraHeaders.Empty());
}

TEST(HeaderInfo, ContentLengthForms) {
    struct Case {
        const char* value;
        std::int32_t length;
        bool stated;
    };
    for (const Case& c :
         {Case{"12", 12, true}, Case{"+7", 7, true}, Case{"0", 0, true}, Case{"-5", -5, true},
          Case{"2147483647", 2147483647, true}, Case{"2147483648", 0, false}, Case{"12 ", 0, false},
          Case{"0x10", 0, false}, Case{"", 0, false}, Case{"1 2", 0, false}}) {
        TNetHeaderInfo info;
        TNetHeaderList list;
        list.Add(std::string("Content-Length: ") + c.value);
        info.TakeResponseLines(list);
        EXPECT_EQ(info.ContentLength, c.length) << c.value;
        EXPECT_EQ(info.HasContentLength, c.stated) << c.value;
    }
    TNetHeaderInfo info;
    TNetHeaderList none;
    info.TakeResponseLines(none);
    EXPECT_FALSE(info.HasContentLength);
}

TEST(HeaderInfo, ContentRange) {
    TNetHeaderInfo info;
    TNetHeaderList list = ListOf({"Content-Range: bytes 100-199/1000"});
    info.TakeResponseLines(list);
    EXPECT_EQ(info.ContentRangeStart, 100u);
    EXPECT_EQ(info.ContentRangeEnd, 199u);

    // Absent: both fields stay as they were.
    TNetHeaderList none;
    info.TakeResponseLines(none);
    EXPECT_EQ(info.ContentRangeStart, 100u);
    EXPECT_EQ(info.ContentRangeEnd, 199u);

    for (const char* bad : {"Content-Range: bytes */1000", "Content-Range: bytes a-9/10",
                            "Content-Range: bytes 0-/10"}) {
        TNetHeaderList l = ListOf({bad});
        EXPECT_THROW(info.TakeResponseLines(l), EConvertError) << bad;
    }
    TNetHeaderList l = ListOf({"Content-Range: bytes 0-x/10"});
    try {
        info.TakeResponseLines(l);
        FAIL();
    } catch (const EConvertError& e) {
        EXPECT_STREQ(e.what(), "'x' is not a valid integer value");
    }
}

}  // namespace
