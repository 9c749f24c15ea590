#pragma once
// Getting a video's audio onto disk: into the cache for playback, or into
// the user's own folder. The extractor runs on the calling thread.
#include <functional>
#include <string>

// The video id of an id or a watch/short link, made safe for file names
// (CacheId); empty when there is none.
std::string VideoIdOf(const std::string& idOrLink);

// The cached audio, downloading it first when it is not there yet; true with
// its path. A fresh download gets the chapters marker.
bool DownloadToCache(const std::string& idOrLink, std::string& path);

// A file name from a title: characters that cannot be in one become blanks,
// control characters go, blanks at both ends go, at most 150 characters;
// "video" when nothing is left.
std::string FileNameFromTitle(const std::string& title);

// $XDG_DOWNLOAD_DIR (else ~/Downloads) /Corvane/YouTube, created on use.
std::string UserDownloadFolder();

// Downloads into the user's folder under the title's name; true with the
// path of the file the extractor made.
bool DownloadToFolder(const std::string& idOrLink, const std::string& title, std::string& path);

// An old cached file without chapters: starts one background refresh
// download unless it is marked or a refreshed copy exists. True when one
// was started.
bool StartRefreshIfNeeded(const std::string& id);

// Background work of this subsystem (refresh and hybrid downloads, the next
// page): started through here so that the exit can stop and join it.
void StartYouTubeWorker(void (*work)(std::string), std::string argument);
void StartYouTubeWorker(std::function<void()> work);
void StopYouTubeWorkers();
// Waits until every started worker has ended (tests).
void WaitForYouTubeWorkers();
