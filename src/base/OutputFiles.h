// Output files that never replace a good file with a half-written one. Every report file is built
// under a temporary name in its target's folder (same file system, so the last step is one rename)
// and renamed over the target only when it is complete; until then the previous report stays as it
// was, and an error or an exception removes the temporary file.
//
// Temporary names read ".tarno-<pid>-<host>-<random>..." (hidden, this process's id and host), so
// that a run that was killed can be told from one still writing: SweepLeftovers removes the files
// of a folder whose writer on this host no longer runs. Every ReplacingFile and ScratchFile sweeps
// its folder when it is created, so the next run into a folder removes what a killed run left.
//
// Order of use: ReplacingFile file(target, "workbook"); write through file.Device() (or close it
// and let another writer fill file.TemporaryPath()); file.Commit(). Without Commit the destructor
// removes the temporary file and the target is untouched.
#pragma once

#include <QFile>
#include <QString>
#include <functional>
#include <memory>

namespace tarno::files {

// The common start of every temporary name, followed by "<pid>-<host>-".
inline constexpr char kTemporaryPrefix[] = ".tarno-";

// Removes from folder the temporary files of writers on this host that no longer run (files of a
// killed run, including those libzip names after ours). Files of live processes and of other hosts
// are left alone. Returns how many were removed; never throws.
int SweepLeftovers(const QString& folder);

// The temporary-name prefix of this process: ".tarno-<pid>-<host>-".
QString OwnTemporaryPrefix();

// A file that replaces its target when committed.
class ReplacingFile {
 public:
  // Sweeps the target's folder, then creates an empty temporary file there and opens it for
  // writing. kind names the file in error texts ("workbook", "CSV file"). Throws OutputError naming
  // the target when its folder is missing or not writable.
  ReplacingFile(const QString& target, const QString& kind);
  ~ReplacingFile();  // removes the temporary file unless committed
  ReplacingFile(const ReplacingFile&) = delete;
  ReplacingFile& operator=(const ReplacingFile&) = delete;

  QFile& Device() { return m_file; }
  QString TemporaryPath() const { return m_file.fileName(); }
  QString Target() const { return m_target; }

  // Flushes the content to disk, gives it the old file's permissions (or, for a new file or one
  // whose name is a symbolic link, 0666 minus the umask) and renames it over the target in one
  // step; a symbolic link at the target's name is replaced, never written through. Throws OutputError naming
  // the target; the target is then left as it was and the temporary file removed.
  void Commit();
  // Removes the temporary file now (a writer that failed); the target is left as it was.
  void Discard();

 private:
  [[noreturn]] void Fail(const QString& reason);

  QString m_target;  // absolute path
  QString m_kind;
  QFile m_file;
  bool m_done = false;  // committed or discarded
};

// A work file of a writer (a streamed worksheet), in the folder of the output it is for, so that it
// is swept like the output's own temporary file if the run is killed. Removed when destroyed.
class ScratchFile {
 public:
  // Sweeps folder, creates the file there and opens it for reading and writing. purpose names it in
  // the error text ("the worksheet Data"). Throws OutputError.
  ScratchFile(const QString& folder, const QString& purpose);
  ~ScratchFile();
  ScratchFile(const ScratchFile&) = delete;
  ScratchFile& operator=(const ScratchFile&) = delete;

  QFile& Device() { return m_file; }
  QString Path() const { return m_file.fileName(); }
  // Removes the file's name while it stays open, for writers that use only the open handle: where
  // the system allows it (Unix), a killed run then leaves nothing behind. False when it stays named.
  bool Unlink();

 private:
  QFile m_file;
};

// The process's file-creation mask (umask), read without changing it where the system tells it.
unsigned CurrentUmask();
// The mode of a new file of this process: 0666 minus the umask.
unsigned NewFileMode();

// Why a write to file failed, for an error text: the system's reason, and where the disk is full
// (or the file system holds no more for this user) that cause in words, as "Unknown error" or a
// short write would not say it.
QString WriteFailureReason(const QFile& file);

// For tests: called by Commit before the rename with the target's path; a non-empty answer makes
// the commit fail with that text as its reason, as a full disk or a failed rename would. An empty
// function (the default) injects nothing.
void SetCommitFailureForTesting(std::function<QString(const QString& target)> hook);

}  // namespace tarno::files
