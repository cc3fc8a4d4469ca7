#!/usr/bin/env python3
"""sysop_script.py BOARD: the caller-ID job as a sysop would script it, for the
benchmark to hold tarncx against. Reads node 1's caller log from its first
marker and the USERS file, keeps one row per user name (the USERS numbers,
the last call's number, date, time and modem line, the number before it) in
callerid.db (table calls with the six indexes), writes three plain-text
reports and appends the marker. Plain Python 3 and its sqlite3 module."""
import os
import re
import sqlite3
import sys

board = sys.argv[1]
main, gen = os.path.join(board, "PCB", "MAIN"), os.path.join(board, "PCB", "GEN")
MARKER = "      Tarnwicket Caller Log Utility Done"
digits = lambda s: re.sub(r"[^0-9]", "", s)

rows = {}  # upper-case name -> row
with open(os.path.join(main, "USERS"), "rb") as f:
    while rec := f.read(400):
        if len(rec) < 400:
            break
        name = rec[0:25].decode("cp437").strip()
        if name and name.upper() not in rows:
            rows[name.upper()] = dict(name=name, data=digits(rec[61:74].decode("cp437")),
                                      voice=digits(rec[74:87].decode("cp437")),
                                      prev="", last="", date="", time="", modem="")

with open(os.path.join(main, "CALLER1"), encoding="cp437") as f:
    lines = [line.rstrip() for line in f]
start = next((i for i, l in enumerate(lines) if l == MARKER), 0)
header = re.compile(r"^(\d\d-\d\d-\d\d) \((\d\d:\d\d)\) \[\d+\] (.+?) \(.\)")
call = {}
for line in lines[start:]:
    if m := header.match(line):
        call = dict(date=m[1], time=m[2], name=m[3])
    elif line.startswith("      CID:"):
        call["number"] = line.split("NMBR =")[-1].strip()
    elif line.startswith("      Modem:"):
        call["modem"] = line[13:].strip()
    elif line.startswith("*****") and call.get("number") and call.get("name"):
        row = rows.setdefault(call["name"].upper(), dict(name=call["name"], data="", voice="",
                                                         prev="", last=""))
        row.update(prev=row["last"], last=call["number"], date=call["date"],
                   time=call["time"], modem=call.get("modem", ""))
        call = {}

db_path = os.path.join(gen, "callerid.db")
for suffix in ("", "-wal", "-shm"):
    if os.path.exists(db_path + suffix):
        os.remove(db_path + suffix)
db = sqlite3.connect(db_path)
db.execute("CREATE TABLE calls (name TEXT COLLATE NOCASE, prev TEXT, data TEXT, voice TEXT,"
           " date TEXT, time TEXT, last TEXT, modem TEXT)")
for n, col in enumerate(["name", "data", "voice", "last", "date", "time"], 1):
    db.execute(f"CREATE INDEX cid{n} ON calls ({col})")
with db:
    db.executemany("INSERT INTO calls VALUES (:name, :prev, :data, :voice, :date, :time,"
                   " :last, :modem)", ({"date": "", "time": "", "modem": "", **r}
                                       for r in rows.values()))

reports = {"blocked.txt": [], "notavail.txt": [], "nomatch.txt": []}
for r in db.execute("SELECT name, prev, data, voice, date, time, last, modem FROM calls"
                    " ORDER BY name"):
    name, prev, data, voice, date, time, last, modem = r
    entry = f"{name:25} last on {date} {time}  number {last:10}  before {prev:10}  " \
            f"data {data:10}  voice {voice:10}  {modem}"
    if last == "P":
        reports["blocked.txt"].append(entry)
    elif last == "O":
        reports["notavail.txt"].append(entry)
    elif not data or not voice:
        reports["nomatch.txt"].append("no number in USERS: " + entry)
    elif prev and last != prev:
        reports["nomatch.txt"].append("changed: " + entry)
    elif last and last not in data and last not in voice and last not in prev:
        reports["nomatch.txt"].append("no match: " + entry)
db.close()
for name, entries in reports.items():
    with open(os.path.join(gen, name + ".new"), "w", encoding="cp437", newline="\r\n") as f:
        f.write(f"Caller ID report: {name}\n\n" + "\n".join(entries) + "\n")
        f.flush()
        os.fsync(f.fileno())
    os.replace(os.path.join(gen, name + ".new"), os.path.join(gen, name))

with open(os.path.join(main, "CALLER1"), "ab") as f:
    f.write((MARKER.ljust(62) + "\r\n" + "*" * 62 + "\r\n").encode("cp437"))
