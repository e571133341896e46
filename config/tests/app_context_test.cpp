/*
 * Checks the application context built from the packed program assets: its fixed fields, the base
 * security policy, the per-page policy with script hashes and fresh nonces, and the default window
 * icon. Policy strings use the domain the build was configured with. Expected hashes and pixels
 * are computed at test time from the page files and the 32-pixel PNG. context_or_fail is the
 * shared way to get a context; two tests change a copy, pointing it at their own PackedAssets or
 * turning off policy_extension.
 */
#include "lurdek/config/app_context.hpp"

#include <brotli/encode.h>
#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <png.h>

#include <fstream>
#include <iterator>
#include <regex>
#include <set>
#include <string>

namespace lurdek::config {
namespace {

#ifndef LURDEK_TRUSTED_DOMAIN
#error "LURDEK_TRUSTED_DOMAIN must be defined by the build"
#endif

// The domain the build was configured with, so the tests hold for an operator's own domain too.
#define IMG_SRC "img-src 'self' https://*." LURDEK_TRUSTED_DOMAIN

// Eight "; "-joined directives, in the order security_policy emits them.
constexpr std::string_view kPolicy =
    "default-src 'self'; script-src 'self'; style-src 'self'; " IMG_SRC
    "; connect-src ipc: http://ipc.localhost; base-uri 'none'; form-action 'none'; frame-ancestors 'none'";

std::string read_text(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  // A missing file records a failure and yields an empty string, so later comparisons fail with
  // the path shown.
  EXPECT_TRUE(in) << path;
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string sha256_base64(const std::string& data) {
  unsigned char digest[32];
  unsigned int size = 0;
  EVP_Digest(data.data(), data.size(), digest, &size, EVP_sha256(), nullptr);
  unsigned char text[45];
  // 32 digest bytes become 44 base64 characters (11 groups of 4) plus a terminating NUL, hence the
  // 45-byte buffer.
  EVP_EncodeBlock(text, digest, 32);
  return reinterpret_cast<char*>(text);
}

AppContext context_or_fail() {
  auto context = build_app_context(program_assets());
  EXPECT_TRUE(context.has_value()) << (context ? "" : context.error());
  // On failure the test goes on with an empty context, so its field checks fail one by one instead
  // of the test stopping.
  return context ? std::move(*context) : AppContext{};
}

TEST(AppContext, HoldsTheProgramsFixedValues) {
  const AppContext c = context_or_fail();
  EXPECT_EQ(c.display_name, "Lurdek AI");
  EXPECT_EQ(c.program_version, "0.1.0");
  EXPECT_EQ(c.bundle_identifier, "de.lurdek.ai");
  EXPECT_TRUE(c.declared_windows.empty());
  EXPECT_TRUE(c.global_bridge);
  EXPECT_EQ(c.global_scripts, (std::vector<GlobalScript>{GlobalScript::Core, GlobalScript::Autostart,
                                                         GlobalScript::LinkDelivery, GlobalScript::Opener,
                                                         GlobalScript::WindowGeometry}));
  EXPECT_EQ(c.security_policy, kPolicy);
  EXPECT_TRUE(c.policy_extension);
  EXPECT_FALSE(c.freeze_prototypes);
  EXPECT_TRUE(c.isolation.empty());
  EXPECT_EQ(c.page_folder, "../ui");
  EXPECT_EQ(c.icon_paths,
            (std::vector<std::string>{"icons/32x32.png", "icons/128x128.png", "icons/128x128@2x.png",
                                      "icons/icon.icns", "icons/icon.ico"}));
  EXPECT_EQ(c.url_schemes, std::vector<std::string>{"zuvodazi"});
  EXPECT_EQ(c.package.name, "Lurdek AI");
  EXPECT_EQ(c.package.version.major, 0u);
  EXPECT_EQ(c.package.version.minor, 1u);
  EXPECT_EQ(c.package.version.patch, 0u);
  EXPECT_TRUE(c.package.version.pre_release.empty());
  EXPECT_TRUE(c.package.version.build_metadata.empty());
  EXPECT_EQ(c.package.authors, "Lurdek AI");
  EXPECT_EQ(c.package.description, "Lurdek AI \xE2\x80\x93 eigenes Programmfenster zum Stavrik");
  EXPECT_EQ(c.package.package_name, "lurdek-ai-desktop");
  EXPECT_EQ(c.main_window_pattern.pattern, "main");
  // Compared by address: the record refers to the program_assets() table itself.
  EXPECT_EQ(c.page_assets, &program_assets());
  EXPECT_FALSE(c.permission_tables.allowed.empty());
  // The icon points into the program image, not into a copy owned by the record.
  EXPECT_EQ(c.default_window_icon.rgba.data(), default_window_icon().rgba.data());
}

TEST(AppContext, PolicyIsTheEightDirectivesWithTheBuildsDomain) { EXPECT_EQ(security_policy(), kPolicy); }

TEST(AppContext, ServedPolicyOfTheSetupPageAddsTheScriptHash) {
  const AppContext c = context_or_fail();
  // The hash is taken over setup.js as it is on disk, so the expected source follows that file.
  const std::string hash =
      "'sha256-" + sha256_base64(read_text(std::string(LURDEK_UI_DIR) + "/setup.js")) + "'";
  ASSERT_EQ(hash.size(), 8u + 44u + 1u);  // "'sha256-", 44 base64 characters, "'"
  const auto page = serve_page(c, "/index.html");
  ASSERT_TRUE(page.has_value());
  // The expected policy holds only the hash and no nonce source, so this passes only while
  // index.html carries no nonce placeholder.
  EXPECT_EQ(page->policy, "default-src 'self'; script-src 'self' " + hash +
                              "; style-src 'self'; " IMG_SRC
                              "; connect-src ipc: http://ipc.localhost; base-uri 'none'; form-action 'none'; "
                              "frame-ancestors 'none'");
  EXPECT_EQ(std::string(page->body.begin(), page->body.end()),
            read_text(std::string(LURDEK_UI_DIR) + "/index.html"));
  // A key outside the table gives no page at all, not an empty one.
  EXPECT_FALSE(serve_page(c, "/missing.html").has_value());
}

std::vector<std::uint8_t> compress(const std::string& text) {
  // Sizes the buffer for the worst case, then trims it to what the encoder wrote.
  std::vector<std::uint8_t> out(BrotliEncoderMaxCompressedSize(text.size()));
  std::size_t size = out.size();
  EXPECT_TRUE(BrotliEncoderCompress(5, 22, BROTLI_MODE_TEXT, text.size(),
                                    reinterpret_cast<const std::uint8_t*>(text.data()), &size, out.data()));
  out.resize(size);
  return out;
}

TEST(AppContext, EachPlaceholderGetsItsOwnFreshNonce) {
  const std::string html =
      R"(<script nonce="{{script-nonce}}">a()</script><script nonce="{{script-nonce}}">b()</script>)"
      R"(<style nonce="{{style-nonce}}">p{}</style>)";
  const auto stored = compress(html);
  // A one-entry table, so get's sort order holds trivially; there is one shared script hash and no
  // page-specific hashes.
  const PackedEntry entries[] = {{"/page.html", stored}};
  const std::string_view scripts[] = {"'sha256-s'"};
  const PackedAssets assets(entries, scripts, {});
  AppContext c = context_or_fail();
  // The copied context points at this local table, so it must not be used after assets goes out of
  // scope.
  c.page_assets = &assets;

  // Nonces are standard base64 with '+', '/' and '=' padding, so this class covers all their
  // characters.
  const std::regex nonce_attribute(R"re(nonce="([A-Za-z0-9+/=]+)")re");
  std::set<std::string> seen;
  // Two responses with three placeholders each: all six nonces must differ, both within a page and
  // across responses.
  for (int response = 0; response < 2; ++response) {
    const auto page = serve_page(c, "/page.html");
    ASSERT_TRUE(page.has_value());
    const std::string body(page->body.begin(), page->body.end());
    std::vector<std::string> nonces;
    for (auto it = std::sregex_iterator(body.begin(), body.end(), nonce_attribute);
         it != std::sregex_iterator(); ++it) {
      nonces.push_back((*it)[1]);
    }
    ASSERT_EQ(nonces.size(), 3u) << body;
    for (const auto& n : nonces) EXPECT_TRUE(seen.insert(n).second) << "nonce reused: " << n;
    // Script nonces appear in page order before the shared hash, and the style nonce goes into
    // style-src, which comes before img-src.
    EXPECT_NE(page->policy.find("script-src 'self' 'nonce-" + nonces[0] + "' 'nonce-" + nonces[1] +
                                "' 'sha256-s'; style-src 'self' 'nonce-" + nonces[2] + "'; img-src"),
              std::string::npos)
        << page->policy;
  }

  // With the extension off, the stored page is served unchanged, placeholders and all, under the
  // base policy.
  c.policy_extension = false;
  const auto plain = serve_page(c, "/page.html");
  ASSERT_TRUE(plain.has_value());
  EXPECT_EQ(plain->policy, kPolicy);
  EXPECT_EQ(std::string(plain->body.begin(), plain->body.end()), html);
}

TEST(AppContext, DefaultIconIsThePixelsOfThe32PixelPng) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  ASSERT_TRUE(png_image_begin_read_from_file(&image, LURDEK_ICON_32)) << image.message;
  image.format = PNG_FORMAT_RGBA;
  // PNG_IMAGE_SIZE uses the RGBA format set just above, giving 32 × 32 × 4 = 4096 bytes here.
  std::vector<std::uint8_t> pixels(PNG_IMAGE_SIZE(image));
  // A row stride of 0 means rows packed back to back, the same layout the icon's rgba is compared
  // in.
  ASSERT_TRUE(png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr)) << image.message;

  const Icon icon = default_window_icon();
  EXPECT_EQ(icon.width, 32u);
  EXPECT_EQ(icon.height, 32u);
  ASSERT_EQ(icon.rgba.size(), 4096u);
  EXPECT_EQ(std::vector<std::uint8_t>(icon.rgba.begin(), icon.rgba.end()), pixels);
}

}  // namespace
}  // namespace lurdek::config
