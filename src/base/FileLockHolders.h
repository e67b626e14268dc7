// Who holds a lock on a file: the processes that the system's lock table (/proc/locks on Linux)
// lists for it, named for an operator ("process 4711 (tarnotable) of user payroll"). Used to say
// by whom a database or a table is held when a run has to give up waiting for it.
#pragma once

#include <QString>
#include <QStringList>

namespace tarno::files {

// The holders of locks (flock or POSIX record locks) on the file at path, one text per process,
// in the order the system lists them; waiters that do not hold a lock yet are left out. Empty when
// none is listed or the system does not tell (other systems, another host's process, a lock of a
// process in another PID namespace).
QStringList LockHolders(const QString& path);

// "process 4711 (tarnotable) of user payroll" for a process of this host; "process 4711" when its
// name and owner cannot be read.
QString DescribeProcess(qint64 pid);

}  // namespace tarno::files
