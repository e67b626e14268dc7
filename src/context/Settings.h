// Where the module writes and reads its files.
// Reports root: set explicitly (the launcher's --reports-root), else $TARNO_REPORTS, else
// "C:\REPORTS" on Windows and "~/REPORTS" elsewhere. Templates folder ("RPT" beside the host
// program): set explicitly (--templates), else $TARNO_RPT, else RPT/ beside the running program,
// else, when that folder is missing, the installed templates (share/tarnotable/RPT of the
// installation the program belongs to).
#pragma once

#include <QString>

namespace tarno {

void SetReportsRoot(const QString& folder);  // empty: back to the default rule
QString ReportsRoot();
void SetTemplatesFolder(const QString& folder);
QString TemplatesFolder();
// The folder of the host's executable (VARDO.Ini is read there).
QString HostProgramFolder();

// ReportOutputFolder: reports root + cleaned company name + report folder number.
QString ReportOutputFolder(const QString& company, int reportFolderNo);

// Creates a folder of the reports (and its parents) unless it exists; returns it. Throws
// OutputError naming the folder when it cannot be created. Below the reports root (the company
// and report folders) no folder may be a symbolic link: one planted there by another user would
// send the payroll reports wherever it points, so it is refused. The root itself is the operator's
// own choice and may be a link. New folders get 0777 minus the umask.
QString MakeReportFolder(const QString& folder);

}  // namespace tarno
