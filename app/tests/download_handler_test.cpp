#include "download_handler.hpp"

#include <gtest/gtest.h>

#include "app_test_support.hpp"
#include "webview_handlers.hpp"

namespace lurdek::app {
namespace {

using testing::FakeProgram;
using testing::parsed;
using testing::StderrCapture;
using testing::TempDir;

// A program whose Stavrik is opened, with its Downloads folder in a temporary folder.
struct Downloads {
  TempDir home;
  std::filesystem::path folder = home.path() / "Downloads";
  FakeProgram program;
  std::shared_ptr<shell::testing::FakeWindow> view;

  explicit Downloads(bool opened = true) {
    std::filesystem::create_directory(folder);
    program.app->set_download_dir(folder);
    if (opened)
      testing::set_allowed(*program.app, "https://firma.stavrik.lurdek.de",
                           {"https://konto.stavrik.lurdek.de"});
    shell::WindowBuilder builder;
    builder.label = "ansicht-1";
    builder.url = parsed("https://firma.stavrik.lurdek.de/app/");
    EXPECT_TRUE(program.app->build_window(attach_webview_handlers(std::move(builder), *program.app)));
    view = program.app->window("ansicht-1");
  }

  // Asks the window's handler as the web view does; the destination it left, when it answered true.
  std::optional<std::filesystem::path> request(const std::string& url,
                                               const std::filesystem::path& proposed) {
    shell::DownloadEvent event = shell::DownloadRequested{parsed(url), proposed};
    if (!view->download(event)) return std::nullopt;
    return std::get<shell::DownloadRequested>(event).destination;
  }
};

TEST(HandleDownload, SavesAllowedDownloadsUnderACleanFreeName) {
  struct Case {
    std::string url;
    std::filesystem::path proposed;
    std::vector<std::string> existing;    // files already in Downloads
    std::optional<std::string> saved_as;  // none: cancelled
  };
  const std::string firma = "https://firma.stavrik.lurdek.de/files/";
  const Case cases[] = {
      {firma + "Bericht.pdf", "/tmp/web/Bericht.pdf", {}, "Bericht.pdf"},
      {firma + "Bericht.pdf", "/tmp/web/Bericht.pdf", {"Bericht.pdf"}, "Bericht (2).pdf"},
      {firma + "Bericht.pdf", "/tmp/web/Bericht.pdf", {"Bericht.pdf", "Bericht (2).pdf"}, "Bericht (3).pdf"},
      {firma + "x", "/tmp/web/a:b?.txt", {}, "a_b_.txt"},
      {firma + "x", "/tmp/web/...", {}, "Lurdek-AI-Download"},
      {firma + "x", "/tmp/web/", {}, "Lurdek-AI-Download"},
      {firma + "x", "/tmp/web/..", {}, "Lurdek-AI-Download"},
      {firma + "x", "", {}, "Lurdek-AI-Download"},
      {firma + "x", "/tmp/web/Bericht\xFF.pdf", {}, "Bericht\xEF\xBF\xBD.pdf"},
      {firma + "x", "/tmp/web/..\\..\\geheim.txt", {}, "geheim.txt"},
      {"blob:https://firma.stavrik.lurdek.de/0b6c4a1e-2f7d-4c8e-9d1a-3e5f7a9b1c2d",
       "/tmp/web/Liste.csv",
       {},
       "Liste.csv"},
      {"https://konto.stavrik.lurdek.de/Vertrag.pdf", "/tmp/web/Vertrag.pdf", {}, "Vertrag.pdf"},
      {"data:application/pdf;base64,JVBERi0=", "/tmp/web/download.pdf", {}, std::nullopt},
      {"blob:https://fremd.example/0b6c4a1e-2f7d-4c8e-9d1a-3e5f7a9b1c2d",
       "/tmp/web/Liste.csv",
       {},
       std::nullopt},
      {"https://other.stavrik.lurdek.de/x.pdf", "/tmp/web/x.pdf", {}, std::nullopt},
      {"https://fremd.example/x.pdf", "/tmp/web/x.pdf", {}, std::nullopt},
      {"file:///etc/passwd", "/tmp/web/passwd", {}, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url + " " + c.proposed.string());
    Downloads downloads;
    for (const auto& name : c.existing) testing::write_file(downloads.folder / name, "da");
    StderrCapture capture;
    const auto destination = downloads.request(c.url, c.proposed);
    if (c.saved_as) {
      EXPECT_EQ(destination, downloads.folder / *c.saved_as);
    } else {
      EXPECT_FALSE(destination);
    }
    EXPECT_TRUE(capture.messages().empty());
    EXPECT_TRUE(downloads.program.app->opened_urls().empty());  // never handed to the browser
    EXPECT_TRUE(downloads.program.app->revealed_paths().empty());
  }
}

TEST(HandleDownload, BeforeAStavrikIsOpenedEveryHttpsDownloadIsCancelled) {
  Downloads downloads(/*opened=*/false);
  EXPECT_FALSE(downloads.request("https://firma.stavrik.lurdek.de/Bericht.pdf", "/tmp/web/Bericht.pdf"));
  EXPECT_TRUE(downloads.program.app->opened_urls().empty());
}

TEST(HandleDownload, WithoutADownloadsFolderNothingIsSavedAndNoFolderMade) {
  Downloads unresolved;
  unresolved.program.app->set_download_dir(unexpected(std::string("kein Download-Ordner")));
  EXPECT_FALSE(unresolved.request("https://firma.stavrik.lurdek.de/Bericht.pdf", "/tmp/web/Bericht.pdf"));

  Downloads missing;
  const std::filesystem::path absent = missing.home.path() / "Fehlt";
  missing.program.app->set_download_dir(absent);
  EXPECT_EQ(missing.request("https://firma.stavrik.lurdek.de/Bericht.pdf", "/tmp/web/Bericht.pdf"),
            absent / "Bericht.pdf");
  EXPECT_FALSE(std::filesystem::exists(absent));
}

TEST(HandleDownload, RevealsOnlyASuccessfullySavedFile) {
  struct Case {
    std::optional<std::filesystem::path> path;
    bool success;
    bool revealed;
  };
  const Case cases[] = {
      {"/home/u/Downloads/Bericht.pdf", true, true},
      {"/home/u/Downloads/Bericht.pdf", false, false},
      {std::nullopt, true, false},
      {std::nullopt, false, false},
  };
  for (const Case& c : cases) {
    Downloads downloads;
    shell::DownloadEvent event =
        shell::DownloadFinished{parsed("https://firma.stavrik.lurdek.de/Bericht.pdf"), c.path, c.success};
    StderrCapture capture;
    EXPECT_TRUE(downloads.view->download(event));
    const std::vector<std::filesystem::path> revealed =
        c.revealed ? std::vector<std::filesystem::path>{*c.path} : std::vector<std::filesystem::path>{};
    EXPECT_EQ(downloads.program.app->revealed_paths(), revealed);
    EXPECT_TRUE(capture.messages().empty());
  }
}

TEST(HandleDownload, AFailedRevealIsIgnored) {
  Downloads downloads;
  downloads.program.app->reveal_failure = "kein Dateimanager";
  shell::DownloadEvent event = shell::DownloadFinished{parsed("https://firma.stavrik.lurdek.de/a.pdf"),
                                                       "/home/u/Downloads/a.pdf", true};
  StderrCapture capture;
  EXPECT_TRUE(downloads.view->download(event));
  EXPECT_TRUE(capture.messages().empty());
}

}  // namespace
}  // namespace lurdek::app
