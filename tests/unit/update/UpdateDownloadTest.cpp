/*
 * Tests the update download from end to end against a local TLS server: a release lists named
 * assets under /dl/, DownloadUpdateFile fetches one of them with the release key's public PEM, and
 * the result is checked for verification, download errors, timeouts and cancelling. The fixture
 * points TMPDIR at a folder of its own, so every test can count what a download leaves behind, and
 * every refused or failed case must leave that folder empty. The package check, the
 * offered-version comparison and the choice between archive and package are tested as plain
 * functions alongside.
 */
#include "UpdateTestSupport.h"
#include "update/PackageCheck.h"
#include "update/UpdateDownload.h"
#include "update/UpdateInstall.h"
#include "update/UpdateScript.h"

#include <cstdlib>

using namespace updatetest;
using nettest::Pattern;
using nettest::ReadFile;
using nettest::WriteFile;

namespace {

// One message is shown for every verification failure, whatever the cause, so the cases below
// compare against it exactly.
const char* const kNotVerified = "The update could not be verified. Nothing was installed.";

class UpdateDownload : public UpdateTest {
protected:
    void SetUp() override
    {
        UpdateTest::SetUp();
        // Key generation can fail, and without valid keys Sign and PublicPem return empty strings,
        // so every case would fail for the wrong reason.
        ASSERT_TRUE(releaseKey.Valid() && otherKey.Valid());
        tmp_ = Path("tmp");
        std::filesystem::create_directory(tmp_);
        // The previous TMPDIR is kept so TearDown can restore it; an unset variable is stored as
        // an empty string.
        const char* old = std::getenv("TMPDIR");
        oldTmp_ = old ? old : "";
        setenv("TMPDIR", tmp_.c_str(), 1);
    }
    void TearDown() override
    {
        // An empty saved value, whether TMPDIR was unset or set to empty, leads to unsetting it.
        if (oldTmp_.empty())
            unsetenv("TMPDIR");
        else
            setenv("TMPDIR", oldTmp_.c_str(), 1);
        UpdateTest::TearDown();
    }

    UpdateDownloadResult Fetch(const ReleaseInfo& release, const std::string& url, UpdateProgress& progress,
                               UpdateFileKind kind = UpdateFileKind::Archive)
    {
        // Only releaseKey's public key is trusted, so anything signed with otherKey must be
        // refused; the file kind defaults to an archive.
        return DownloadUpdateFile(release, {url, kind}, progress, nullptr, {}, releaseKey.PublicPem());
    }

    // A release whose assets are served by `server` under /dl/.
    static ReleaseInfo ReleaseOf(const LocalHttpServer& server, const std::map<std::string, std::string>& files,
                                 const std::string& version = "2.0")
    {
        ReleaseInfo release;
        release.latestVersion = version;
        for (const auto& [name, body] : files)
            release.assets.push_back({name, server.Url("/dl/" + name)});
        return release;
    }

    // Only the listed names answer 200; any other path, such as a .sig that was not served, gets
    // the 404 from Routes.
    static RequestHandler Serve(const std::map<std::string, std::string>& files)
    {
        std::map<std::string, std::pair<int, std::string>> routes;
        for (const auto& [name, body] : files)
            routes["/dl/" + name] = {200, body};
        return Routes(routes);
    }

    SigningKey releaseKey;
    SigningKey otherKey;
    std::string tmp_;
    std::string oldTmp_;
};

// What a signed release holds, and what each way of getting it wrong does.
TEST_F(UpdateDownload, OnlyAFileSignedWithTheReleaseKeyIsKept)
{
    const std::string archive = Pattern(150000);
    const std::string name = "Corvane-2.0-linux-x86_64.tar.gz";
    // The byte at offset 1000 is replaced by "X", which keeps the length at 150000 so only the
    // content differs from what was signed.
    const std::string tampered = archive.substr(0, 1000) + "X" + archive.substr(1001);
    // A checksum list in the "hash  name" form, with a line for the archive and a second line for
    // an unrelated package, so the matching line has to be picked by name.
    const std::string sums = Sha256Hex(archive) + "  " + name + "\n" + Sha256Hex("x") + "  corvane_2.0_amd64.deb\n";
    // The archive's own hash, but listed under another name, so the list says nothing about this
    // file.
    const std::string otherSums = Sha256Hex(archive) + "  other.tar.gz\n";
    // The right name, but with the tampered file's hash.
    const std::string wrongSums = Sha256Hex(tampered) + "  " + name + "\n";
    struct Case {
        const char* name;
        std::string served;                          // the file's bytes as served
        std::map<std::string, std::string> extra;    // further assets: name -> body
        bool ok;
    };
    // Exactly three cases succeed: the file's own .sig, a signed checksum list that names it, and
    // its own .sig alongside a broken list. Every other mix must be refused, including a signature
    // with a trailing newline and an empty signature.
    const Case cases[] = {
        {"own signature", archive, {{name + ".sig", releaseKey.Sign(archive)}}, true},
        {"signed sums", archive, {{"SHA256SUMS", sums}, {"SHA256SUMS.sig", releaseKey.Sign(sums)}}, true},
        {"own signature wins over broken sums", archive,
         {{name + ".sig", releaseKey.Sign(archive)}, {"SHA256SUMS", wrongSums}, {"SHA256SUMS.sig", "junk"}}, true},
        {"unsigned", archive, {}, false},
        {"unsigned sums", archive, {{"SHA256SUMS", sums}}, false},
        {"signed by another key", archive, {{name + ".sig", otherKey.Sign(archive)}}, false},
        {"sums signed by another key", archive, {{"SHA256SUMS", sums}, {"SHA256SUMS.sig", otherKey.Sign(sums)}}, false},
        {"tampered file", tampered, {{name + ".sig", releaseKey.Sign(archive)}}, false},
        {"tampered file, signed sums", tampered, {{"SHA256SUMS", sums}, {"SHA256SUMS.sig", releaseKey.Sign(sums)}}, false},
        {"signed sums without the file", archive,
         {{"SHA256SUMS", otherSums}, {"SHA256SUMS.sig", releaseKey.Sign(otherSums)}}, false},
        {"signature of the sums used for the file", archive, {{name + ".sig", releaseKey.Sign(sums)}}, false},
        {"signature with a line end", archive, {{name + ".sig", releaseKey.Sign(archive) + "\n"}}, false},
        {"empty signature", archive, {{name + ".sig", ""}}, false},
    };
    for (const Case& c : cases) {
        // The served file is added last, so it is always present under its release name whatever
        // extra holds.
        std::map<std::string, std::string> files = c.extra;
        files[name] = c.served;
        // Each case gets a fresh server, so no case sees another case's assets.
        const auto server = TlsServer(Serve(files));
        // The release lists every served file, so the downloader can find the .sig and SHA256SUMS
        // assets by name.
        ReleaseInfo release = ReleaseOf(*server, files);

        UpdateProgress progress;
        const UpdateDownloadResult result = Fetch(release, server->Url("/dl/" + name), progress);
        EXPECT_EQ(result.ok, c.ok) << c.name;
        if (c.ok) {
            EXPECT_EQ(ReadFile(result.file.path), archive) << c.name;
            // The file must sit in a folder created under the redirected TMPDIR with the lowercase
            // update prefix, and its own name must start with the archive prefix.
            EXPECT_EQ(result.file.path.rfind(tmp_ + "/corvane-update-", 0), 0u) << result.file.path;
            EXPECT_EQ(FileNamePart(result.file.path).rfind("Corvane-update-", 0), 0u) << result.file.path;
            // Both counters end at the full 150000 bytes.
            EXPECT_EQ(progress.received.load(), archive.size()) << c.name;
            EXPECT_EQ(progress.total.load(), archive.size()) << c.name;
            // Removing the folder lets the empty-folder check below hold for the passing cases
            // too.
            std::filesystem::remove_all(result.file.folder);
        } else {
            // A refusal is reported as an error, not as a cancellation.
            EXPECT_EQ(result.error, kNotVerified) << c.name;
            EXPECT_FALSE(result.cancelled) << c.name;
        }
        // Refused downloads must have deleted their own temporary folder.
        EXPECT_EQ(FilesInDir(tmp_), 0u) << c.name << ": a refused download leaves nothing";
    }
}

// The file and its signatures travel over TLS only; a hop to plain HTTP is
// not taken, so the plain server never sees a request.
TEST_F(UpdateDownload, NothingIsFetchedInTheClear)
{
    const std::string archive = Pattern(5000);
    const std::string name = "Corvane-2.0-linux.tar.gz";
    // The plain server holds a valid file and signature, so it could have answered any request
    // that reached it; the final check proves that none arrived.
    LocalHttpServer plain(Serve({{name, archive}, {name + ".sig", releaseKey.Sign(archive)}}));
    // Only the file itself is served over TLS; every other target is redirected to the same path
    // on the plain server.
    const auto tls = TlsServer([&](const SeenRequest& r, ServerConnection& c) {
        if (r.target == "/dl/" + name)
            c.Send(HttpResponse(200, archive));
        else
            c.Send(RedirectResponse(302, plain.Url(r.target)));   // the signature, sent to plain text
    });
    struct Case { const char* name; std::string url; std::string signatureUrl; const char* error; };
    // When the file itself cannot be fetched, the download error is reported. When only the
    // signature is lost to the redirect, the file arrives but cannot be verified, so the
    // verification error is reported.
    const Case cases[] = {
        {"plain address", plain.Url("/dl/" + name), plain.Url("/dl/" + name + ".sig"), "Failed to download update."},
        {"redirect to plain", tls->Url("/to-plain/" + name), tls->Url("/to-plain/sig"), "Failed to download update."},
        {"signature redirected to plain", tls->Url("/dl/" + name), tls->Url("/to-plain/sig"), kNotVerified},
    };
    for (const Case& c : cases) {
        ReleaseInfo release;
        release.latestVersion = "2.0";
        // The signature asset carries its own URL, so each case decides how the signature is
        // reached.
        release.assets = {{name, c.url}, {name + ".sig", c.signatureUrl}};
        UpdateProgress progress;
        const UpdateDownloadResult result = Fetch(release, c.url, progress);
        EXPECT_FALSE(result.ok) << c.name;
        EXPECT_EQ(result.error, c.error) << c.name;
        EXPECT_EQ(FilesInDir(tmp_), 0u) << c.name;
    }
    // Checked once after all three cases: neither the plain address nor either redirect led to a
    // request on the plain server.
    EXPECT_EQ(plain.Requests().size(), 0u);
}

// A .deb built here with dpkg-deb, holding a program `package` at `version`.
std::string BuildPackage(const std::string& folder, const std::string& package, const std::string& version)
{
    // Each package and version gets its own root, so building several packages in one folder does
    // not mix their files.
    const std::string root = folder + "/root-" + package + "-" + version;
    std::filesystem::create_directories(root + "/DEBIAN");
    std::filesystem::create_directories(root + "/usr/bin");
    // A minimal control file; the Package and Version fields are the ones the cases vary.
    WriteFile(root + "/DEBIAN/control", "Package: " + package + "\nVersion: " + version +
                                           "\nArchitecture: all\nMaintainer: Tests <tests@corvane.invalid>\n"
                                           "Description: a package made by the update tests\n");
    WriteFile(root + "/usr/bin/" + package, "#!/bin/sh\n");
    const std::string deb = folder + "/" + package + "_" + version + ".deb";
    // The paths are shell-quoted because the command runs through std::system, --root-owner-group
    // gives root ownership inside the archive whoever runs the test, and the output is discarded.
    const std::string command = "dpkg-deb --root-owner-group --build " + ShellQuote(root) + " " + ShellQuote(deb) +
                                " >/dev/null 2>&1";
    // An empty string marks a failed build; the test asserts on this before using the result.
    return std::system(command.c_str()) == 0 ? ReadFile(deb) : std::string();
}

// A signed package is still only installed when it is this program at the
// version the release offered.
TEST_F(UpdateDownload, APackageMustBeThisProgramAtTheOfferedVersion)
{
    // The packages are real .deb files, so without dpkg-deb the test is skipped rather than
    // failed.
    if (FindOnPath("dpkg-deb").empty())
        GTEST_SKIP() << "dpkg-deb is not installed";
    const std::string name = "corvane_2.0_amd64.deb";
    struct Case { const char* name; std::string package; std::string offered; bool ok; };
    // "2.0.0-1" passes for the offer "2.0". Another package name, an older version, an epoch and a
    // plain shell script are all refused, even though each is signed with the release key.
    const Case cases[] = {
        {"this program, offered version", BuildPackage(dir_, "corvane", "2.0"), "2.0", true},
        {"with a Debian revision", BuildPackage(dir_, "corvane", "2.0.0-1"), "2.0", true},
        {"another program", BuildPackage(dir_, "corvane-tools", "2.0"), "2.0", false},
        {"an older version", BuildPackage(dir_, "corvane", "1.9"), "2.0", false},
        {"a version with an epoch", BuildPackage(dir_, "corvane", "1:2.0"), "2.0", false},
        {"not a package", "#!/bin/sh\necho signed but not a package\n", "2.0", false},
    };
    for (const Case& c : cases) {
        ASSERT_FALSE(c.package.empty()) << c.name << ": dpkg-deb could not build the package";
        // Each body is signed with the release key, so any refusal here comes from the package
        // check, not from the signature.
        const std::map<std::string, std::string> files = {{name, c.package}, {name + ".sig", releaseKey.Sign(c.package)}};
        const auto server = TlsServer(Serve(files));
        UpdateProgress progress;
        const UpdateDownloadResult result =
            Fetch(ReleaseOf(*server, files, c.offered), server->Url("/dl/" + name), progress, UpdateFileKind::Installer);
        EXPECT_EQ(result.ok, c.ok) << c.name;
        // Success carries an empty error; every refusal carries the verification message.
        EXPECT_EQ(result.error, c.ok ? "" : kNotVerified) << c.name;
        if (result.ok)
            std::filesystem::remove_all(result.file.folder);
        EXPECT_EQ(FilesInDir(tmp_), 0u) << c.name;
    }
}

TEST(PackageOffer, VersionsAreComparedByTheirNumbers)
{
    struct Case { const char* package; const char* version; const char* offered; bool ok; };
    // The cases show which versions count as the offer. A trailing ".0" and a "-3" revision still
    // match. A "~rc1" or "+" suffix, an epoch, a leading hyphen, an empty offer, a differently
    // cased name and a suffixed name do not.
    const Case cases[] = {
        {"corvane", "2.0", "2.0", true},
        {"corvane", "2.0.0", "2.0", true},
        {"corvane", "2.0-3", "2.0", true},
        {"corvane", "2.0", "2.1", false},
        {"corvane", "2.0~rc1", "2.0", false},
        {"corvane", "2.0+evil", "2.0", false},
        {"corvane", "1:2.0", "2.0", false},
        {"corvane", "2.0", "", false},
        {"corvane", "-2.0", "2.0", false},
        {"Corvane", "2.0", "2.0", false},
        {"corvane-dbgsym", "2.0", "2.0", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PackageMatchesOffer({true, c.package, c.version}, c.offered), c.ok)
            << c.package << " " << c.version << " for " << c.offered;
    // A false first field marks fields that could not be read, and that alone refuses even a
    // matching name and version.
    EXPECT_FALSE(PackageMatchesOffer({false, "corvane", "2.0"}, "2.0")) << "fields that could not be read";
}

TEST_F(UpdateDownload, ErrorStatusesAndBrokenTransfersFail)
{
    struct Case { const char* name; std::string reply; };
    // Each reply fails before verification, so all of them give the download error. "cut short"
    // promises 500000 bytes but closes after 70000, and an empty 200 body also counts as a failed
    // download.
    const Case cases[] = {
        {"not found", HttpResponse(404, "<h1>Not Found</h1>")},
        {"server error", HttpResponse(500, "oops")},
        {"forbidden", HttpResponse(403, "denied")},
        {"cut short", "HTTP/1.1 200 OK\r\nContent-Length: 500000\r\nConnection: close\r\n\r\n" + Pattern(70000)},
        {"empty", HttpResponse(200, "")},
    };
    for (const Case& c : cases) {
        const auto server = TlsServer([&](const SeenRequest&, ServerConnection& conn) { conn.Send(c.reply); });
        UpdateProgress progress;
        // An empty release has no assets, so the errors here come from the transfer itself.
        const UpdateDownloadResult result = Fetch({}, server->Url("/update.tar.gz"), progress);
        EXPECT_FALSE(result.ok) << c.name;
        EXPECT_FALSE(result.cancelled) << c.name;
        EXPECT_EQ(result.error, "Failed to download update.") << c.name;
        EXPECT_EQ(FilesInDir(tmp_), 0u) << c.name;
    }
}

TEST_F(UpdateDownload, AStalledDownloadTimesOutAndCancellingEndsItAtOnce)
{
    // The server sends 100000 of the 10000000 promised bytes and then holds the connection open
    // for up to 60 seconds, so only a timeout or cancelling can end the transfer.
    const auto stalling = [](const SeenRequest&, ServerConnection& conn) {
        conn.Send("HTTP/1.1 200 OK\r\nContent-Length: 10000000\r\n\r\n" + Pattern(100000));
        conn.WaitForClientToLeave(std::chrono::seconds(60));
    };
    {
        // With these timeouts, the stalled download must fail well within the server's 60 seconds,
        // under the 15-second bound checked below.
        SetHttpTimeouts({3000, 1500, 20000});
        const auto server = TlsServer(stalling);
        UpdateProgress progress;
        const auto start = std::chrono::steady_clock::now();
        const UpdateDownloadResult result = Fetch({}, server->Url("/u.tar.gz"), progress);
        EXPECT_FALSE(result.ok);
        EXPECT_EQ(result.error, "Failed to download update.");
        EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(), 15.0);
        // The bytes that did arrive are counted before the stall ends the transfer.
        EXPECT_EQ(progress.received.load(), 100000u);
        EXPECT_EQ(FilesInDir(tmp_), 0u);
    }
    {
        // These timeouts are too long for the stall to end the transfer within the test, so only
        // cancelling can end it.
        SetHttpTimeouts({3000, 60000, 120000});
        const auto server = TlsServer(stalling);
        UpdateProgress progress;
        UpdateDownloadResult result;
        std::thread worker([&] { result = Fetch({}, server->Url("/u.tar.gz"), progress); });
        // Waiting until all 100000 bytes are counted makes the cancel land during the stall, not
        // before the transfer starts.
        ASSERT_TRUE(WaitFor([&] { return progress.received.load() == 100000u; }));
        const auto cancelAt = std::chrono::steady_clock::now();
        progress.cancelled.store(true);
        worker.join();
        // The join must return within 3 seconds, far sooner than any timeout set above.
        EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - cancelAt).count(), 3.0);
        EXPECT_FALSE(result.ok);
        EXPECT_TRUE(result.cancelled);
        // Unlike a timeout, a cancelled download reports cancelled with an empty error.
        EXPECT_EQ(result.error, "") << "a cancelled download says nothing";
        EXPECT_EQ(FilesInDir(tmp_), 0u);
    }
}

TEST(UpdateChoice, InstalledCopyPrefersThePackageAndPortableTheArchive)
{
    ReleaseInfo both;
    both.zipUrl = "https://x/portable.tar.gz";
    both.installerUrl = "https://x/installed.deb";
    ReleaseInfo onlyPackage;
    onlyPackage.installerUrl = both.installerUrl;
    ReleaseInfo onlyArchive;
    onlyArchive.zipUrl = both.zipUrl;
    struct Case { const char* name; const ReleaseInfo& release; bool installed; std::string url; UpdateFileKind kind; };
    // When both files exist, an installed copy takes the package and a portable copy takes the
    // archive. When only one exists, both kinds of copy take it.
    const Case cases[] = {
        {"installed, both", both, true, both.installerUrl, UpdateFileKind::Installer},
        {"portable, both", both, false, both.zipUrl, UpdateFileKind::Archive},
        {"portable, only a package", onlyPackage, false, both.installerUrl, UpdateFileKind::Installer},
        {"installed, only an archive", onlyArchive, true, both.zipUrl, UpdateFileKind::Archive},
    };
    for (const Case& c : cases) {
        const DownloadPlan plan = ChooseDownload(c.release, c.installed);
        EXPECT_EQ(plan.url, c.url) << c.name;
        EXPECT_EQ(plan.kind, c.kind) << c.name;
    }
    // The token goes between a fixed prefix and the extension of the file kind.
    const std::string token = DownloadToken();
    EXPECT_EQ(UpdateFileName(UpdateFileKind::Installer, token), "Corvane-Setup-" + token + ".deb");
    EXPECT_EQ(UpdateFileName(UpdateFileKind::Archive, token), "Corvane-update-" + token + ".tar.gz");
    EXPECT_NE(token.find_first_not_of("0123456789abcdef"), 0u);
    // Every character of the token must be a lowercase hex digit.
    EXPECT_EQ(token.find_first_not_of("0123456789abcdef"), std::string::npos) << token;
}

}  // namespace
