#pragma once

#include <QByteArray>
#include <QString>

namespace tidewell {

// Writes `bytes` as the whole new content of the file `path`: into a fresh file in the same
// folder, flushed to disk, then renamed over `path`. A crash midway leaves the old file whole,
// and a symbolic link at `path` is replaced by the new file, never followed, so whatever it
// points to stays untouched. An existing regular file's permissions are kept; a new file gets
// 0666 less the umask. Returns an empty text on success, else why it failed (the old file and
// no temporary file are left).
QString replaceFile(const QString& path, const QByteArray& bytes);

// Writes all of `bytes` to `fd`, going on after short writes and interruptions. False, with
// errno set (EIO where the system wrote nothing and said nothing), when the rest cannot be
// written; part of `bytes` may then be in the file.
bool writeAll(int fd, const QByteArray& bytes);

}  // namespace tidewell
