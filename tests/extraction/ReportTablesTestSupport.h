// Fixtures of the report-table tests, shared with the output tests: a scratch database with the
// payroll tables, and recorders for messages and progress.
#pragma once

#include <QString>
#include <QStringList>
#include <QVariantList>
#include <memory>

#include "context/UserInterface.h"
#include "db/Connection.h"

namespace tarno::test {

// A fresh SQLite file in a scratch folder (or a given empty database) with every payroll table
// (encrypted ones marked with the module's table password), connected.
class ScratchDatabase {
 public:
  explicit ScratchDatabase(const QString& name);
  // The same tables in the database at connectPath (a PostgreSQL scratch database, say); files
  // the test writes still go to the scratch folder.
  ScratchDatabase(const QString& name, const QString& connectPath);
  ~ScratchDatabase();
  db::Connection& connection() { return m_connection; }
  QString Path() const { return m_path; }
  QString Folder() const { return m_folder; }
  // INSERT INTO table (columns) VALUES (values); fails the test on an error.
  void Insert(const QString& table, const QStringList& columns, const QVariantList& values);
  // Runs any statement; fails the test on an error.
  void Exec(const QString& sql);

 private:
  QString m_folder;
  QString m_path;
  db::Connection m_connection;
};

// Installs itself as the user interface and progress sink for its lifetime and records calls.
class RecordingInterface final : public UserInterface, public ProgressSink {
 public:
  RecordingInterface();
  ~RecordingInterface() override;
  void ShowMessage(const QString& text) override { messages << text; }
  void ShowWarning(const QString& text) override { warnings << text; }
  void ShowError(const QString& text) override { errors << text; }
  bool Confirm(const QString&) override { return false; }
  void OfferToOpen(const QString& path) override { offered << path; }
  void ShowProgress(int, const QString& message) override { progress << message; }
  bool StepProgress() override {
    ++steps;
    return !stopAtEveryStep && steps != stopAtStep;
  }
  void CloseProgress() override { ++closes; }

  QStringList messages, warnings, errors, offered, progress;
  int steps = 0;
  int closes = 0;
  bool stopAtEveryStep = false;  // as if the operator asked to stop at every step
  int stopAtStep = 0;            // as if the operator asked to stop at that step (1 the first)
};

}  // namespace tarno::test
