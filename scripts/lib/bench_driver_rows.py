#!/usr/bin/python3
"""The rows of scripts/bench-driver-rows.sh; not a test.

Inserts rows into one table of the product database with pyodbc, two ways
(executemany in a transaction; fast_executemany, parameter arrays), each
through the engine's driver (the machine's data source) and through
psqlODBC itself on the same database, each the best of three, in turn.
Each timed run is a process of its own, so that a driver that crashes
fails its own half and names it, and the others are still measured. Every
run must have inserted every row, or the benchmark fails.

The DBA login is the one of the password file that PGPASSFILE names (made
by bench_dba_passfile, readable by its owner only): the engine's driver is
given its password in the connection string, psqlODBC's client library
reads it from the file; it stands on no command line and in no output.

  bench_driver_rows.py <rows> <engine socket folder> <cluster database> <psqlODBC library>
"""
import glob
import os
import signal
import subprocess
import sys
import time

import pyodbc

TABLE = "vorn.BenchRows"
INSERT = "INSERT INTO vorn.BenchRows (ID, Name) VALUES (?, ?)"
RUNS = 3
GOAL = 1.3

# (key, what); the ways of inserting.
HALVES = [("a", "executemany, one transaction"), ("b", "fast_executemany (parameter arrays)")]
# (key, what); the yardstick first in each turn.
DRIVERS = [("psqlodbc", "psqlODBC"), ("driver", "our driver")]


class Failure(Exception):
    pass


def login():
    """The user and password of the password file's one line."""
    path = os.environ.get("PGPASSFILE")
    if not path:
        raise Failure("PGPASSFILE names no password file")
    with open(path, encoding="utf-8") as f:
        line = f.readline().rstrip("\n")
    fields, field, escaped = [], "", False
    for c in line:
        if escaped:
            field, escaped = field + c, False
        elif c == "\\":
            escaped = True
        elif c == ":":
            fields, field = fields + [field], ""
        else:
            field += c
    fields.append(field)
    if len(fields) != 5:
        raise Failure("the password file holds no login")
    return fields[3], fields[4]


def braced(value):
    return "{" + value.replace("}", "}}") + "}"


def plain(value):
    # The driver manager hands psqlODBC a braced value with its braces.
    if any(c in value for c in ";{}"):
        raise Failure("a value psqlODBC cannot take in its connection string: " + value)
    return value


def port_of(socket):
    sockets = [s for s in glob.glob(os.path.join(socket, ".s.PGSQL.*")) if not s.endswith(".lock")]
    if len(sockets) != 1:
        raise Failure("no engine socket in " + socket)
    return sockets[0].rsplit(".", 1)[1]


def connect_string(driver, socket, database, library):
    user, password = login()
    if driver == "driver":
        # As the system connects: the machine's data source of the engine's driver.
        return "DSN=vorn;UID=" + braced(user) + ";PWD=" + braced(password)
    # psqlODBC's own file, the one the engine's driver loads, on the same
    # engine and database; its defaults otherwise (a failing statement rolls
    # back only itself, as the engine's does). Its client library takes the
    # password from the password file.
    return ("Driver=" + plain(library) + ";Servername=" + plain(socket) + ";Port=" + port_of(socket) +
            ";Database=" + plain(database) + ";UID=" + plain(user) + ";SSLmode=disable")


def rows_of(count):
    return [(i, "Mailbox %d" % i) for i in range(1, count + 1)]


def timed_insert(driver, half, count, socket, database, library):
    """One timed run (in its own process): seconds to insert and commit."""
    rows = rows_of(count)
    connection = pyodbc.connect(connect_string(driver, socket, database, library), autocommit=False)
    cursor = connection.cursor()
    cursor.fast_executemany = half == "b"
    start = time.perf_counter()
    cursor.executemany(INSERT, rows)
    connection.commit()
    seconds = time.perf_counter() - start
    connection.close()
    return seconds


class Yardstick:
    """A connection of psqlODBC that empties the table and counts its rows."""

    def __init__(self, socket, database, library):
        self.connection = pyodbc.connect(connect_string("psqlodbc", socket, database, library), autocommit=True)

    def empty(self):
        self.connection.execute("TRUNCATE " + TABLE)
        self.connection.execute("CHECKPOINT")

    def rows(self):
        return tuple(self.connection.execute("SELECT count(*), count(Name), coalesce(sum(ID), 0) FROM " + TABLE)
                     .fetchone())


def make_table(socket, database, library):
    # Through the engine's driver, as the product makes its tables.
    connection = pyodbc.connect(connect_string("driver", socket, database, library), autocommit=True)
    connection.execute("CREATE TABLE " + TABLE + " (ID integer NOT NULL, Name varchar(40) NOT NULL, "
                       "PRIMARY KEY (ID ASC))")
    connection.close()


def run_child(driver, half, arguments):
    """Runs one timed insert in a process of its own: seconds, or a Failure."""
    child = subprocess.run([sys.executable, os.path.abspath(__file__), "--one", driver, half] + arguments,
                           stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
    if child.returncode < 0:
        name = signal.Signals(-child.returncode).name
        raise Failure("the process died of %s" % name)
    if child.returncode != 0:
        last = (child.stderr.strip().splitlines() or ["no message"])[-1]
        raise Failure("exit code %d: %s" % (child.returncode, last))
    return float(child.stdout.strip())


def measure(count, arguments):
    """Best seconds per (half, driver), and the failure of each that failed."""
    socket, database, library = arguments[1:]
    make_table(socket, database, library)
    yardstick = Yardstick(socket, database, library)
    expected = (count, count, count * (count + 1) // 2)
    best, failed = {}, {}
    for _ in range(RUNS):
        for half, _what in HALVES:
            for driver, _name in DRIVERS:
                if (half, driver) in failed:
                    continue
                yardstick.empty()
                try:
                    seconds = run_child(driver, half, arguments)
                    found = yardstick.rows()
                    if found != expected:
                        raise Failure("the table holds %d rows (%d names, ids summing to %d), not %d" %
                                      (found[0], found[1], found[2], count))
                    best[half, driver] = min(seconds, best.get((half, driver), seconds))
                except Failure as e:
                    failed[half, driver] = str(e)
    return best, failed


def report(count, best, failed):
    print("rows: %d, each the best of %d; goal: our driver at most %.1f times psqlODBC" % (count, RUNS, GOAL))
    for half, what in HALVES:
        times = []
        for driver, name in DRIVERS:
            if (half, driver) in best:
                times.append("%s %7.3f s" % (name, best[half, driver]))
            else:
                times.append("%s FAILED" % name)
        ratio = ""
        if (half, "psqlodbc") in best and (half, "driver") in best:
            ratio = "   ratio %5.2f" % (best[half, "driver"] / best[half, "psqlodbc"])
        print("(%s) %-37s %s   %s%s" % (half, what + ":", times[0], times[1], ratio))
    for (half, driver), why in sorted(failed.items()):
        what = dict(HALVES)[half]
        print("bench-driver-rows: (%s) %s through %s failed: %s" % (half, what, dict(DRIVERS)[driver], why),
              file=sys.stderr)
    return 1 if failed else 0


def main(argv):
    if len(argv) >= 3 and argv[0] == "--one":
        print("%.6f" % timed_insert(argv[1], argv[2], int(argv[3]), *argv[4:7]))
        return 0
    if len(argv) != 4:
        print(__doc__.strip().splitlines()[-1].strip(), file=sys.stderr)
        return 2
    count = int(argv[0])
    if count <= 0:
        raise Failure("the number of rows must be at least 1")
    best, failed = measure(count, argv)
    return report(count, best, failed)


if __name__ == "__main__":
    pyodbc.pooling = False
    try:
        sys.exit(main(sys.argv[1:]))
    except (Failure, pyodbc.Error) as e:
        print("bench_driver_rows: %s" % e, file=sys.stderr)
        sys.exit(1)
