"""What scripts/e2e and scripts/stick-cycle share: the runner that counts cases,
the facts every check leans on (window titles, captions, the sample archive),
an archive builder of the tests' own, the fixtures, and the set-up of the
virtual screen and of Wine.

A case is a function of one argument, the Case it runs as; it makes its checks
with case.check(description, condition) and works below case.dir, a directory
of its own that nothing else has touched. A case that raises counts as failed,
and the next case starts as if nothing had happened. A new end-to-end case is
a few lines:

    @case("bakar of a session never saved: Y from the keyboard wipes it")
    def burn_yes_by_key(c):
        h, a = c.path("home"), c.path("arch")
        make_profile(h)
        write(os.path.join(a, MARKER), "work.ilhome")
        run = wine.start("bakar", h, a)
        c.check("question appeared", wine.wait("Warning"))
        c.check("screenshot", screenshot(out("burn-question.png")))
        answer("Warning", "Yes")
        c.check("exit code 0", run.wait(60) == 0)
        c.check("wiped", all_zero(os.path.join(h, "profile", "mail", "a.txt"), size=4096))

The archive builder writes the layout by hand from the format's fields, with a
CRC-32C of its own: a byte check against the program's archive is then a check
against an independent writer, never the program compared with itself.
"""
import datetime
import glob
import hashlib
import os
import re
import shutil
import struct
import subprocess
import tempfile
import time
import traceback

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
LIB = os.path.join(ROOT, "scripts", "lib")
HOST_EXE = os.path.join(ROOT, "build", "host", "ilhome")
WIN_EXE = os.environ.get("ILHOME_E2E_EXE", os.path.join(ROOT, "build", "win64", "ilhome.exe"))
PROBE_EXE = os.path.join(ROOT, "build", "win64", "tests", "e2e", "winprobe.exe")

# ---- the program's own texts and names

CHOOSER = os.environ.get("ILHOME_CHOOSER_TITLE", "Welcome to Ilvar Portable")
DONT_ASK = "Don't ask me again"
START = "Start!"
STATUS = "Window1"  # the status window's title
PACK_CAPTION = "Keeping your memories..."
BURN_CAPTION = "Incinerating private data and history..."
MARKER = "ilhome.inuse"
# The code pages Wine takes from LANG: 1252 (Western), 1251 (Cyrillic), 932.
WESTERN = "en_US.UTF-8"
CYRILLIC = "ru_RU.UTF-8"
JAPANESE = "ja_JP.UTF-8"

# ---- the archive, written from its fields

MAGIC = b"IL10"
FILE_TAG = b"file"
DATA_TAG = b"asli"
TRAILER = b"abis"
HOME_PLACEHOLDER = "<akar2>"


def _crc32c_table():
    table = []
    for n in range(256):
        c = n
        for _ in range(8):
            c = (c >> 1) ^ 0x82F63B78 if c & 1 else c >> 1
        table.append(c)
    return table


_CRC32C = _crc32c_table()


def crc32c(data):
    """CRC-32C (Castagnoli), the checksum each record keeps of its bytes."""
    c = 0xFFFFFFFF
    for b in data:
        c = _CRC32C[(c ^ b) & 0xFF] ^ (c >> 8)
    return c ^ 0xFFFFFFFF


def _bytes(x):
    return x.encode("utf-8") if isinstance(x, str) else x


def record(name, data, checksum=None):
    """One "file" record. NAME (str in UTF-8, or bytes as stored) uses "/";
    CHECKSUM defaults to the CRC-32C of DATA (0 is what older builds wrote)."""
    name, data = _bytes(name), _bytes(data)
    if checksum is None:
        checksum = crc32c(data)
    return (FILE_TAG + struct.pack("<I", len(name)) + name + struct.pack("<I", len(data))
            + struct.pack("<I", checksum) + DATA_TAG + data)


def archive(*records, trailer=True):
    """An archive of RECORDS (each made by record()) in the order given."""
    return MAGIC + b"".join(records) + (TRAILER if trailer else b"")


def read_archive(data):
    """The records of a whole archive, {stored name: bytes} in the order
    stored, read from the format's fields alone; None where DATA is not a
    whole archive (no magic, a record cut short, a wrong checksum, bytes after
    the trailer or no trailer), so that only an archive with no fault passes."""
    if data[:4] != MAGIC:
        return None
    out, at = {}, 4
    while data[at:at + 4] == FILE_TAG:
        at += 4
        if at + 4 > len(data):
            return None
        (name_len,) = struct.unpack_from("<I", data, at)
        at += 4
        if at + name_len + 12 > len(data):
            return None
        name = data[at:at + name_len].decode("utf-8", "surrogateescape")
        at += name_len
        size, checksum = struct.unpack_from("<II", data, at)
        at += 8
        if data[at:at + 4] != DATA_TAG or at + 4 + size > len(data):
            return None
        at += 4
        body = data[at:at + size]
        at += size
        if checksum not in (0, crc32c(body)) or name in out:
            return None
        out[name] = body
    return out if data[at:] == TRAILER else None


def settings_text(home_as_given, sep):
    """The settings file's one line, naming the profile below the home."""
    return "p=%s%sprofile" % (home_as_given, sep)


# The sample profile (its settings file naming the home, and mail/a.txt "hi")
# packed: the 87 bytes of the format's worked example, kept as written there.
SAMPLE_ARCHIVE = (
    b"IL10file\x0a\x00\x00\x00ilvar6.ini\x11\x00\x00\x00\x3c\x47\xd7\x8daslip=<akar2>\\profile"
    b"file\x0a\x00\x00\x00mail/a.txt\x02\x00\x00\x00\xc2\xd9\x9d\xf5aslihiabis")


def sample_archive(mail=b"hi", mail_checksum=None):
    """The sample profile's archive with other bytes in mail/a.txt (and, to
    stand for a damaged record, another checksum than those bytes have)."""
    return archive(record("ilvar6.ini", settings_text(HOME_PLACEHOLDER, "\\")),
                   record("mail/a.txt", mail, mail_checksum))


# The builder and the literal bytes must agree, or every check built on the
# builder is off.
assert sample_archive() == SAMPLE_ARCHIVE and len(SAMPLE_ARCHIVE) == 87

# The reader reads the builder's archives back as they were built.
assert read_archive(SAMPLE_ARCHIVE) == {"ilvar6.ini": b"p=<akar2>\\profile", "mail/a.txt": b"hi"}
assert read_archive(SAMPLE_ARCHIVE[:-1]) is None and read_archive(sample_archive(mail_checksum=1)) is None

# ---- files


def write(path, data):
    """Writes DATA (str as UTF-8, or bytes) to PATH, making its folders."""
    os.makedirs(os.path.dirname(path) or ".", exist_ok=True)
    with open(path, "wb") as f:
        f.write(_bytes(data))


def write_tree(root, files):
    """Writes each {relative path: data} below ROOT."""
    for rel, data in files.items():
        write(os.path.join(root, rel), data)


def make_profile(home, given_home=None, sep="\\", end="", files=None):
    """A profile below HOME: the settings file naming the home as the program
    is given it (GIVEN_HOME, Wine's name of HOME by default), so that the
    pack stores the placeholder, and FILES (the sample's mail/a.txt "hi" by
    default). Replaces any profile there."""
    profile = os.path.join(home, "profile")
    shutil.rmtree(profile, ignore_errors=True)
    given = winpath(home) if given_home is None else given_home
    write(os.path.join(profile, "ilvar6.ini"), settings_text(given, sep) + end)
    write_tree(profile, {"mail/a.txt": "hi"} if files is None else files)
    return profile


def read(path):
    """The bytes of PATH, or None where there is no such file."""
    try:
        with open(path, "rb") as f:
            return f.read()
    except OSError:
        return None


def has_text(path, text):
    """Whether PATH holds TEXT, line ends after it aside (as the shell's
    $(cat PATH) reads it)."""
    data = read(path)
    return data is not None and data.rstrip(b"\n") == _bytes(text)


def same_bytes(a, b):
    """Whether file A holds the same bytes as file B (or as bytes B)."""
    want = b if isinstance(b, bytes) else read(b)
    got = read(a)
    return got is not None and want is not None and got == want


def all_zero(path, size=None, at_least=None):
    """PATH holds nothing but zero bytes: exactly SIZE of them, or AT_LEAST
    (the burn writes whole blocks)."""
    try:
        n = os.path.getsize(path)
    except OSError:
        return False
    if size is not None and n != size:
        return False
    if at_least is not None and n < at_least:
        return False
    with open(path, "rb") as f:
        while True:
            chunk = f.read(1 << 20)
            if not chunk:
                return True
            if chunk.count(0) != len(chunk):
                return False


def fill(path, size, random=False):
    """A file of SIZE zero (or random) bytes, written out for real."""
    os.makedirs(os.path.dirname(path), exist_ok=True)
    block = 8 << 20
    with open(path, "wb") as f:
        left = size
        while left > 0:
            n = min(block, left)
            f.write(os.urandom(n) if random else bytes(n))
            left -= n


def zero_files(folder, count):
    """COUNT files of a megabyte, enough to keep a run busy a while; on disk
    before the run starts: written back during it, they would slow it by an
    amount no case can plan for."""
    for i in range(1000, 1000 + count):
        fill(os.path.join(folder, "f%d.dat" % i), 1000000)
    os.sync()


def set_mtime(path, when):
    """Sets PATH's time to WHEN ("YYYY-MM-DD HH:MM:SS", local time)."""
    t = datetime.datetime.strptime(when, "%Y-%m-%d %H:%M:%S").timestamp()
    os.utime(path, (t, t))


def read_tree(root):
    """Each file below ROOT, {relative path with "/": bytes}."""
    found = {}
    for top, _, names in os.walk(root):
        for name in names:
            path = os.path.join(top, name)
            found[os.path.relpath(path, root).replace(os.sep, "/")] = read(path)
    return found


def files_and_bytes(folder):
    """Each file below FOLDER as "./path=content", in byte order of the path."""
    out = []
    for top, _, names in os.walk(folder):
        for n in names:
            p = os.path.join(top, n)
            out.append(("./" + os.path.relpath(p, folder), read(p)))
    out.sort(key=lambda e: e[0].encode("utf-8", "surrogateescape"))
    return ["%s=%s" % (p, d.decode("utf-8", "replace")) for p, d in out]


def snapshot(folder):
    """Every entry below FOLDER, and each file's bytes by their digest."""
    out = []
    for top, dirs, names in os.walk(folder):
        for n in dirs + names:
            p = os.path.join(top, n)
            digest = hashlib.md5(read(p)).hexdigest() if os.path.isfile(p) and not os.path.islink(p) else ""
            out.append((os.path.relpath(p, folder), digest))
    return sorted(out)


def same_tree(a, b, leave_out=()):
    """Whether folders A and B hold the same names and bytes, names in
    LEAVE_OUT (at any depth) not compared."""
    def listing(root):
        out = {}
        for top, dirs, names in os.walk(root):
            dirs[:] = [d for d in dirs if d not in leave_out]
            for n in dirs + names:
                if n in leave_out:
                    continue
                p = os.path.join(top, n)
                out[os.path.relpath(p, root)] = read(p) if os.path.isfile(p) else "dir"
        return out
    return os.path.isdir(a) and os.path.isdir(b) and listing(a) == listing(b)


def first_match(folder, pattern):
    """The first name (in sorted order) in FOLDER matching the glob PATTERN, or None."""
    found = sorted(os.path.basename(p) for p in glob.glob(os.path.join(glob.escape(folder), pattern)))
    return found[0] if found else None


def wait_until(seconds, condition):
    """Asks CONDITION again every 50 ms until it holds or SECONDS pass."""
    end = time.monotonic() + seconds
    while True:
        if condition():
            return True
        if time.monotonic() > end:
            return False
        time.sleep(0.05)


def lines_of(path):
    data = read(path)
    return [] if data is None else data.decode("utf-8", "replace").replace("\r", "").split("\n")


def has_line(path, text):
    return text in lines_of(path)


def contains(path, text):
    data = read(path)
    return data is not None and _bytes(text) in data


def matches(path, regex):
    """Whether a line of PATH matches REGEX (searched, as grep does)."""
    return any(re.search(regex, line) for line in lines_of(path))


def run(*args, **kw):
    """Runs a command to its end; its exit code."""
    return subprocess.run(list(args), **kw).returncode


# ---- the runner


class TooQuick(Exception):
    """Raised by a case that found the run over before its checks could look."""


class Case:
    def __init__(self, name, description, fn, work):
        self.name, self.description, self.fn = name, description, fn
        self.dir = os.path.join(work, name)
        self.failed = False

    def check(self, description, ok):
        """A failed check fails the case and is named; the case goes on."""
        if not ok:
            print("    FAIL: %s" % description, flush=True)
            self.failed = True
        return bool(ok)

    def path(self, *parts):
        return os.path.join(self.dir, *parts)

    def while_busy(self, body):
        """Runs BODY(scale) with scale 1, 2, then 4 until it has looked at a
        run while it was still going: the same work takes less time on a
        faster machine, and a window that is gone proves nothing."""
        for scale in (1, 2, 4):
            shutil.rmtree(self.dir, ignore_errors=True)
            try:
                body(scale)
                return
            except TooQuick:
                print("    (the run ended before the checks could look; again with %dx the work)"
                      % (scale * 2), flush=True)
        self.check("the run lasted long enough to be watched", False)


class Suite:
    """An ordered list of cases; Suite.case is the decorator that adds one."""

    def __init__(self, label):
        self.label = label
        self.cases = []
        self.passed = 0
        self.failed = []

    def case(self, description):
        def add(fn):
            self.cases.append((fn.__name__, description, fn))
            return fn
        return add

    def add(self, name, description, fn):
        self.cases.append((name, description, fn))

    def run(self, wanted, work):
        """Runs every case, or only those named in WANTED; 0 when all passed."""
        names = [n for n, _, _ in self.cases]
        unknown = [w for w in wanted if w not in names]
        if unknown:
            print("%s: no case %s (cases: %s)" % (self.label, ", ".join(unknown), " ".join(names)))
            return 2
        for name, description, fn in self.cases:
            if not wanted or name in wanted:
                self.run_case(name, description, fn, work)
        return self.report()

    def run_case(self, name, description, fn, work):
        """Runs one case in a fresh folder below WORK and counts it; whether it passed."""
        print("--- %s" % description, flush=True)
        c = Case(name, description, fn, work)
        shutil.rmtree(c.dir, ignore_errors=True)
        os.makedirs(c.dir)
        try:
            fn(c)
        except Exception:
            print("    FAIL: the case stopped on an error:", flush=True)
            print("      " + traceback.format_exc().strip().replace("\n", "\n      "), flush=True)
            c.failed = True
        if c.failed:
            self.failed.append(description)
        else:
            self.passed += 1
            print("    ok", flush=True)
        shutil.rmtree(c.dir, ignore_errors=True)
        return not c.failed

    def report(self):
        """Prints the count; 0 when every case passed."""
        print("%s: %d passed, %d failed" % (self.label, self.passed, len(self.failed)))
        for d in self.failed:
            print("  failed: %s" % d)
        return 1 if self.failed else 0


def work_dir(prefix):
    return tempfile.mkdtemp(prefix=prefix, dir="/tmp")


# ---- the virtual screen and Wine, set up as scripts/test sets them up


def _shell(script, *args):
    """Runs SCRIPT in bash with scripts/lib at hand; its standard output."""
    return subprocess.run(["bash", "-c", script, "_"] + list(args), cwd=ROOT,
                           stdout=subprocess.PIPE, check=True).stdout.decode()


class Screen:
    """A virtual X screen of scripts/lib/xvfb.sh, started only where DISPLAY
    names none; stop() ends what start() started."""

    def __init__(self):
        self.pid = None

    def start(self):
        if os.environ.get("DISPLAY"):
            return
        out = _shell('. scripts/lib/xvfb.sh; start_xvfb >&2 || exit 1; echo "$DISPLAY $XVFB_PID"')
        display, pid = out.split()
        os.environ["DISPLAY"] = display
        self.pid = int(pid)

    def stop(self):
        """Ends the screen started here, and first the Wine server, whose
        programs hold connections to it."""
        if self.pid:
            if os.environ.get("WINEPREFIX"):
                subprocess.run(["wineserver", "-k"], stderr=subprocess.DEVNULL)
            try:
                os.kill(self.pid, 15)
            except OSError:
                pass
            self.pid = None


def use_wine():
    """Takes over the settings of scripts/lib/wine.sh (prefix, quiet, no Mono
    or Gecko prompts), making the prefix on first use."""
    out = _shell(". scripts/lib/wine.sh; use_wine >&2; "
                 'printf "%s\\n" "$WINEPREFIX" "$WINEDEBUG" "$WINEDLLOVERRIDES"')
    prefix, debug, overrides = out.rstrip("\n").split("\n")
    os.environ.update(WINEPREFIX=prefix, WINEDEBUG=debug, WINEDLLOVERRIDES=overrides)


def ensure_locale(name):
    """Makes the locale NAME where the system lacks it (scripts/lib/locales.sh)."""
    subprocess.run(["bash", "-c", '. scripts/lib/locales.sh; ensure_locale "$1"', "_", name], cwd=ROOT)


def winpath(path):
    """/tmp/x as Wine's drive Z: names it, Z:\\tmp\\x."""
    return "Z:" + path.replace("/", "\\")


def _env(lang):
    if lang is None:
        return None
    env = dict(os.environ)
    env["LANG"] = lang
    return env


class Program:
    """A started run of the program (or of any command)."""

    def __init__(self, popen):
        self.popen = popen
        self.code = None

    def wait(self, seconds):
        """Waits for the run's end; its exit code, 124 after the time-out."""
        try:
            self.code = self.popen.wait(timeout=seconds)
        except subprocess.TimeoutExpired:
            self.popen.kill()
            self.popen.wait()
            self.code = 124
        return self.code

    def stop(self):
        if self.popen.poll() is None:
            self.popen.kill()
        self.popen.wait()


class Probe:
    """What winprobe.exe says and did: its exit code and its lines."""

    def __init__(self, code, out):
        self.code = code
        self.ok = code == 0
        self.text = out.decode("utf-8", "replace").replace("\r", "")
        self.lines = self.text.split("\n")
        if self.lines and self.lines[-1] == "":
            self.lines.pop()

    def fields(self):
        return self.text.split()


class Wine:
    """ilhome.exe and winprobe.exe under Wine, and the X tools beside them."""

    def __init__(self, exe=WIN_EXE, probe_exe=PROBE_EXE):
        self.exe, self.probe_exe = exe, probe_exe

    def start(self, verb, home, archive_dir, lang=None):
        """Starts ilhome.exe VERB HOME ARCHIVE_DIR in the background."""
        return Program(subprocess.Popen(["wine", self.exe, verb, winpath(home), winpath(archive_dir)],
                                        env=_env(lang)))

    def run(self, verb, home, archive_dir, seconds=60, lang=None):
        """Runs ilhome.exe to its end; its exit code."""
        return self.start(verb, home, archive_dir, lang).wait(seconds)

    def probe(self, *args, lang=None):
        """Runs winprobe.exe to its end (Wine's CR LF line ends taken out)."""
        p = subprocess.run(["wine", self.probe_exe] + [str(a) for a in args], env=_env(lang),
                           stdout=subprocess.PIPE)
        return Probe(p.returncode, p.stdout)

    def probe_to(self, out_file, *args):
        """Starts winprobe.exe in the background, its output straight to
        OUT_FILE (through a pipe a word would wait in a buffer)."""
        with open(out_file, "wb") as f:
            return Program(subprocess.Popen(["wine", self.probe_exe] + [str(a) for a in args], stdout=f))

    def probe_bg(self, *args):
        return self.probe_to(os.devnull, *args)

    def texts(self, title, save=None):
        """The lines "class|text" of the window TITLE's children, kept in SAVE too."""
        p = self.probe("texts", title)
        if save:
            write(save, p.text)
        return p.lines

    def click(self, title, button):
        return self.probe("click", title, button).ok

    def wait(self, title, ms=30000):
        return self.probe("wait", title, ms).ok

    def choose(self, name=None, remember=False, ms=30000):
        """Answers the chooser as a user would: NAME typed in (the selection
        kept when None), "Don't ask me again" ticked when REMEMBER, then
        Start!. False when the chooser never appeared."""
        if not self.wait(CHOOSER, ms):
            return False
        if name is not None:
            self.probe("settext", CHOOSER, name)
        if remember:
            self.click(CHOOSER, DONT_ASK)
            self.probe("checked", CHOOSER, DONT_ASK, 10000)
        self.click(CHOOSER, START)
        return True

    def kill_server(self):
        run("wineserver", "-k", stderr=subprocess.DEVNULL)
        run("wineserver", "-w", stderr=subprocess.DEVNULL)


def xwin(title):
    """The X window of a visible top-level window titled TITLE, or None."""
    p = subprocess.run(["timeout", "30", "xdotool", "search", "--sync", "--onlyvisible", "--name",
                        "^%s$" % re.escape(title)], stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
    found = p.stdout.decode().split()
    return found[0] if found else None


def xdotool(*args):
    return run("xdotool", *[str(a) for a in args], stderr=subprocess.DEVNULL) == 0


def answer(title, button):
    """Answers the message box TITLE by its button BUTTON ("Yes", "No", "OK")
    from the keyboard, as a user would: the box is made the active window and
    the button's letter typed (Enter for OK). False when no such box shows."""
    w = xwin(title)
    if w is None:
        return False
    run("timeout", "10", "xdotool", "windowactivate", "--sync", w, stderr=subprocess.DEVNULL)
    run("timeout", "10", "xdotool", "windowfocus", "--sync", w, stderr=subprocess.DEVNULL)
    key = "Return" if button == "OK" else button[0].lower()
    return xdotool("key", key)


def screenshot(path):
    """The whole screen into PATH (png); whether the file has anything in it."""
    run("import", "-window", "root", path, stderr=subprocess.DEVNULL)
    return os.path.getsize(path) > 0 if os.path.exists(path) else False
