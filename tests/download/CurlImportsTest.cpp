// libcurl loaded on first use: every kind of option argument and every
// information pointer reaches the library, shown on local file transfers.
#include <curl/curl.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/TempDir.h"
#include "support/TestFiles.h"

namespace {

// This is the write callback: it appends size*count bytes to the std::string given as WRITEDATA
// and reports all of them taken, because libcurl ends the transfer with a write error if a
// different count is returned.
size_t Collect(char* data, size_t size, size_t count, void* user)
{
    static_cast<std::string*>(user)->append(data, size * count);
    return size * count;
}

// Twenty distinct characters, so every offset slice can be recognized: index 13 is 'd'.
const std::string kBody = "0123456789abcdefghij";

class CurlImports : public testing::Test {
protected:
    // The global init comes before the easy handle is made. The URL is a file URL for a local temp
    // file, so no network is involved.
    void SetUp() override
    {
        ASSERT_EQ(curl_global_init(CURL_GLOBAL_DEFAULT), CURLE_OK);
        ASSERT_TRUE(WriteFileBytes(m_dir.File("body.txt"), kBody));
        m_curl = curl_easy_init();
        ASSERT_NE(m_curl, nullptr);
        const std::string url = FileUrl(m_dir.File("body.txt"));
        ASSERT_EQ(curl_easy_setopt(m_curl, CURLOPT_URL, url.c_str()), CURLE_OK);  // copied by libcurl
        ASSERT_EQ(curl_easy_setopt(m_curl, CURLOPT_WRITEFUNCTION, &Collect), CURLE_OK);
        ASSERT_EQ(curl_easy_setopt(m_curl, CURLOPT_WRITEDATA, &m_received), CURLE_OK);
    }
    void TearDown() override
    {
        curl_easy_cleanup(m_curl);
        curl_global_cleanup();
    }

    CTempDir m_dir;
    CURL* m_curl = nullptr;
    std::string m_received;
};

// One option of each argument type (long, string, off_t) changes what the
// transfer delivers; a value lost or misread on the way would show.
TEST_F(CurlImports, OptionsOfEachTypeTakeEffect)
{
    struct TCase {
        const char* what;
        void (*apply)(CURL*);
        CURLcode result;
        std::string body;
    };
    // Worked slices: resume from 5 gives "56789abcdefghij"; range "2-4" is inclusive and gives
    // "234"; resume from 13 gives "defghij"; NOBODY gives nothing.
    const std::vector<TCase> cases = {
        {"nothing set", [](CURL*) {}, CURLE_OK, kBody},
        {"long: resume from 5", [](CURL* c) { curl_easy_setopt(c, CURLOPT_RESUME_FROM, 5L); }, CURLE_OK,
         kBody.substr(5)},
        {"long: no body", [](CURL* c) { curl_easy_setopt(c, CURLOPT_NOBODY, 1L); }, CURLE_OK, ""},
        {"string: range 2-4", [](CURL* c) { curl_easy_setopt(c, CURLOPT_RANGE, "2-4"); }, CURLE_OK,
         kBody.substr(2, 3)},
        {"off_t: resume from 13",
         [](CURL* c) { curl_easy_setopt(c, CURLOPT_RESUME_FROM_LARGE, static_cast<curl_off_t>(13)); }, CURLE_OK,
         kBody.substr(13)},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.what);
        m_received.clear();
        // The handle is reused across cases, so the resume offset, NOBODY and range are reset
        // first; otherwise a setting from an earlier case would still be in effect. A null RANGE
        // clears it.
        curl_easy_setopt(m_curl, CURLOPT_RESUME_FROM_LARGE, static_cast<curl_off_t>(0));
        curl_easy_setopt(m_curl, CURLOPT_NOBODY, 0L);
        curl_easy_setopt(m_curl, CURLOPT_RANGE, static_cast<const char*>(nullptr));
        c.apply(m_curl);
        EXPECT_EQ(curl_easy_perform(m_curl), c.result);
        EXPECT_EQ(m_received, c.body);
    }
}

TEST_F(CurlImports, InformationComesBackThroughItsPointer)
{
    int marker = 0;
    // libcurl stores the PRIVATE pointer untouched, and getinfo must hand back that same address.
    ASSERT_EQ(curl_easy_setopt(m_curl, CURLOPT_PRIVATE, &marker), CURLE_OK);
    ASSERT_EQ(curl_easy_perform(m_curl), CURLE_OK);
    void* back = nullptr;
    ASSERT_EQ(curl_easy_getinfo(m_curl, CURLINFO_PRIVATE, &back), CURLE_OK);
    EXPECT_EQ(back, &marker);
    curl_off_t size = -1;
    // After the transfer, the download size must be the 20 bytes of kBody.
    ASSERT_EQ(curl_easy_getinfo(m_curl, CURLINFO_SIZE_DOWNLOAD_T, &size), CURLE_OK);
    EXPECT_EQ(size, static_cast<curl_off_t>(kBody.size()));
    EXPECT_EQ(std::string(curl_easy_strerror(CURLE_FILESIZE_EXCEEDED)),
              std::string("Maximum file size exceeded"));
}

TEST_F(CurlImports, HeaderListsReachTheLibrary)
{
    // Appending to nullptr starts a new list, and each append adds at the tail and returns the
    // head. The list is freed only after perform, because the handle refers to it until then.
    curl_slist* list = curl_slist_append(nullptr, "X-One: 1");
    ASSERT_NE(list, nullptr);
    list = curl_slist_append(list, "X-Two: 2");
    ASSERT_NE(list, nullptr);
    ASSERT_NE(list->next, nullptr);
    EXPECT_STREQ(list->next->data, "X-Two: 2");
    EXPECT_EQ(curl_easy_setopt(m_curl, CURLOPT_HTTPHEADER, list), CURLE_OK);
    EXPECT_EQ(curl_easy_perform(m_curl), CURLE_OK);
    curl_slist_free_all(list);
}

}  // namespace
