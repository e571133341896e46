/*
 * Tests the download handler as attach_webview_handlers installs it on a window. It covers which
 * download requests are accepted, which destination name in the Downloads folder they get, and
 * what happens when a download finishes. Downloads sets up a fake program with a temporary
 * Downloads folder, optional allowed origins and a window built with the program's handlers.
 * request sends a DownloadRequested event through that window and returns the destination the
 * handler wrote. Log lines are captured from standard error, and the fake app records the URLs
 * handed to the browser and the paths revealed.
 */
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
  // home must be declared before folder, which is built from its path.
  TempDir home;
  std::filesystem::path folder = home.path() / "Downloads";
  FakeProgram program;
  std::shared_ptr<shell::testing::FakeWindow> view;

  explicit Downloads(bool opened = true) {
    std::filesystem::create_directory(folder);
    program.app->set_download_dir(folder);
    // Allows a main origin and one extra origin; without them https downloads are refused.
    if (opened)
      testing::set_allowed(*program.app, "https://firma.stavrik.lurdek.de",
                           {"https://konto.stavrik.lurdek.de"});
    shell::WindowBuilder builder;
    builder.label = "ansicht-1";
    builder.url = parsed("https://firma.stavrik.lurdek.de/app/");
    // The window gets its handlers the same way the program's own windows do.
    EXPECT_TRUE(program.app->build_window(attach_webview_handlers(std::move(builder), *program.app)));
    view = program.app->window("ansicht-1");
  }

  // Asks the window's handler as the web view does; the destination it left, when it answered true.
  std::optional<std::filesystem::path> request(const std::string& url, const std::filesystem::path& proposed,
                                               const std::string& working_suffix = {}, bool reserve = true) {
    shell::DownloadEvent event = shell::DownloadRequested{parsed(url), proposed, working_suffix, reserve};
    // A false answer means cancelled; the destination is read only when the handler accepted.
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
  // Duplicates get " (n)" before the extension, counting from 2. ':' and '?' become '_', and names
  // that are empty or only dots fall back to a default. An invalid byte is replaced, and a
  // backslash path keeps only its last part. A blob URL is judged by its inner origin, the extra
  // origin is accepted, and data, file, foreign and other-subdomain addresses are cancelled.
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
    // A fresh program and folder for each case, so earlier saves cannot change the names.
    Downloads downloads;
    // Files already present are what push a name to a numbered variant.
    for (const auto& name : c.existing) testing::write_file(downloads.folder / name, "da");
    StderrCapture capture;
    const auto destination = downloads.request(c.url, c.proposed);
    if (c.saved_as) {
      EXPECT_EQ(destination, downloads.folder / *c.saved_as);
    } else {
      EXPECT_FALSE(destination);
    }
    // Neither accepting nor cancelling a request logs anything.
    EXPECT_TRUE(capture.messages().empty());
    EXPECT_TRUE(downloads.program.app->opened_urls().empty());  // never handed to the browser
    EXPECT_TRUE(downloads.program.app->revealed_paths().empty());
  }
}

TEST(HandleDownload, BeforeAStavrikIsOpenedEveryHttpsDownloadIsCancelled) {
  Downloads downloads(/*opened=*/false);
  // With no allowed origin, even the program's own address is cancelled.
  EXPECT_FALSE(downloads.request("https://firma.stavrik.lurdek.de/Bericht.pdf", "/tmp/web/Bericht.pdf"));
  EXPECT_TRUE(downloads.program.app->opened_urls().empty());
}

TEST(HandleDownload, WithoutADownloadsFolderNothingIsSavedAndNoFolderMade) {
  Downloads unresolved;
  // An error in place of the Downloads folder cancels the request.
  unresolved.program.app->set_download_dir(unexpected(std::string("kein Download-Ordner")));
  EXPECT_FALSE(unresolved.request("https://firma.stavrik.lurdek.de/Bericht.pdf", "/tmp/web/Bericht.pdf"));

  // A folder that is not there cannot hold the reserved name: cancelled, said in the log.
  Downloads missing;
  const std::filesystem::path absent = missing.home.path() / "Fehlt";
  // A folder path that does not exist; the handler must not create it.
  missing.program.app->set_download_dir(absent);
  StderrCapture capture;
  EXPECT_EQ(missing.request("https://firma.stavrik.lurdek.de/Bericht.pdf", "/tmp/web/Bericht.pdf"),
            std::nullopt);
  capture.restore();
  EXPECT_FALSE(std::filesystem::exists(absent));
  ASSERT_EQ(capture.messages().size(), 1u);
  // The message names the file and goes on with the reason in parentheses.
  EXPECT_TRUE(capture.messages()[0].starts_with("Download nicht gespeichert: Bericht.pdf ("))
      << capture.messages()[0];
}

TEST(HandleDownload, ReservesANameWhoseWorkingNameIsFree) {
  const std::string url = "https://firma.stavrik.lurdek.de/files/verweis.txt";
  Downloads downloads;
  const std::filesystem::path outside = downloads.home.path() / "ziel-des-verweises";
  testing::write_file(outside, "fremd");
  // An unpacked archive may leave a link at the working name of the next download.
  std::filesystem::create_symlink(outside, downloads.folder / "verweis.txt.wkdownload");
  // With a working suffix, a name counts as taken when its working name exists, even as a link to
  // elsewhere, so the plain name is skipped.
  shell::DownloadEvent event =
      shell::DownloadRequested{parsed(url), "/tmp/web/verweis.txt", ".wkdownload", true};
  StderrCapture capture;
  ASSERT_TRUE(downloads.view->download(event));
  EXPECT_TRUE(capture.messages().empty());
  const auto destination = std::get<shell::DownloadRequested>(event).destination;
  EXPECT_EQ(destination, downloads.folder / "verweis (2).txt");
  // The reserved destination is a new regular file, not a link, and no file is made at its working
  // name.
  EXPECT_TRUE(std::filesystem::is_regular_file(std::filesystem::symlink_status(destination)));
  EXPECT_FALSE(std::filesystem::exists(
      std::filesystem::symlink_status(downloads.folder / "verweis (2).txt.wkdownload")));
  // The link's target outside the folder is never written.
  EXPECT_EQ(testing::read_file(outside), "fremd");

  // A web view that refuses an existing destination gets the free name unreserved, fitted to its
  // working name.
  const auto unreserved = downloads.request(url, "/tmp/web/" + std::string(300, 'u') + ".txt", ".wkdownload",
                                            /*reserve=*/false);
  ASSERT_TRUE(unreserved);
  // The stem is cut so that name and working suffix fit: 240 letters plus .txt plus .wkdownload
  // make 255 characters.
  EXPECT_EQ(unreserved->filename().string(), std::string(240, 'u') + ".txt");
  // Unreserved means nothing exists at the returned path.
  EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(*unreserved)));

  // The same name again while the first is still under way: a name of its own.
  EXPECT_EQ(downloads.request(url, "/tmp/web/verweis.txt", ".wkdownload"),
            downloads.folder / "verweis (3).txt");
}

TEST(HandleDownload, RevealsOnlyASuccessfullySavedFile) {
  struct Case {
    std::optional<std::filesystem::path> path;
    bool success;
    bool revealed;
  };
  // Only a successful finish with a known path reveals the file; every other combination is logged
  // instead.
  const Case cases[] = {
      {"/home/u/Downloads/Bericht.pdf", true, true},
      {"/home/u/Downloads/Bericht.pdf", false, false},
      {std::nullopt, true, false},
      {std::nullopt, false, false},
  };
  for (const Case& c : cases) {
    Downloads downloads;
    // A finished event carries the saved path, if any, and whether the download succeeded.
    shell::DownloadEvent event =
        shell::DownloadFinished{parsed("https://firma.stavrik.lurdek.de/Bericht.pdf"), c.path, c.success};
    StderrCapture capture;
    // The handler answers true for finished events, whatever their outcome.
    EXPECT_TRUE(downloads.view->download(event));
    capture.restore();
    const std::vector<std::filesystem::path> revealed =
        c.revealed ? std::vector<std::filesystem::path>{*c.path} : std::vector<std::filesystem::path>{};
    EXPECT_EQ(downloads.program.app->revealed_paths(), revealed);
    // What is not shown as saved is said in the log, by its name or else its address.
    const std::vector<std::string> logged =
        c.revealed ? std::vector<std::string>{}
                   : std::vector<std::string>{c.path ? "Download nicht gespeichert: Bericht.pdf"
                                                     : "Download nicht gespeichert: "
                                                       "https://firma.stavrik.lurdek.de/Bericht.pdf"};
    EXPECT_EQ(capture.messages(), logged);
  }
}

TEST(HandleDownload, AFailedRevealIsIgnored) {
  Downloads downloads;
  // Makes the fake app's reveal fail with this message.
  downloads.program.app->reveal_failure = "kein Dateimanager";
  shell::DownloadEvent event = shell::DownloadFinished{parsed("https://firma.stavrik.lurdek.de/a.pdf"),
                                                       "/home/u/Downloads/a.pdf", true};
  StderrCapture capture;
  EXPECT_TRUE(downloads.view->download(event));
  // The failed reveal is not logged and does not change the handler's true answer.
  EXPECT_TRUE(capture.messages().empty());
}

}  // namespace
}  // namespace lurdek::app
