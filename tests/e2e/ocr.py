"""What a window really draws: ImageMagick photographs the X window alone and tesseract (German data)
reads the photograph. The accessibility tree says what a widget holds; only this shows what is drawn.

Each expected line must be found in what OCR read with a similarity of at least THRESHOLD
(difflib's ratio, 0..1), which forgives OCR's small slips but not a missing line. A line that the
window wraps is found across OCR's line breaks, because the search runs over the words read."""

import difflib
import os
import re
import subprocess
import time

from e2e_world import StepFailed, run

THRESHOLD = 0.85
# tesseract reads GTK's 10 pt text far better at three times its size, in grey.
SCALE = "300%"


def normalised(text):
    return " ".join(text.split())


def line_similarity(expected, read_text):
    """The best ratio of `expected` against any run of consecutive words of `read_text`."""
    want = normalised(expected)
    words = read_text.split()
    if not want:
        return 1.0
    if not words:
        return 0.0
    size = len(want.split())
    best = 0.0
    for start in range(len(words)):
        for count in range(max(1, size - 2), size + 3):
            if start + count > len(words):
                break
            ratio = difflib.SequenceMatcher(None, want, " ".join(words[start:start + count])).ratio()
            best = max(best, ratio)
    return best


def photograph(wid, path):
    """The window's area as the screen shows it (`import -window` with `-screen`: the web view draws
    into a window of its own, which a plain `-window` photograph leaves out)."""
    os.makedirs(os.path.dirname(path), exist_ok=True)
    run(["import", "-screen", "-window", str(wid), path], timeout=20)
    return path


def read_image(path):
    """The text tesseract reads in the image, one string per line read, empty lines left out."""
    big = re.sub(r"\.png$", "", path) + "-ocr.png"
    run(["convert", path, "-colorspace", "Gray", "-resize", SCALE, big], timeout=30)
    try:
        # --psm 4: one column of text of varying sizes, as a dialog or a page step is laid out.
        # One thread: tesseract's OpenMP threads only fight each other on a busy machine.
        result = subprocess.run(["tesseract", big, "stdout", "-l", "deu", "--psm", "4", "--dpi", "288"],
                                capture_output=True, text=True, timeout=60,
                                env={**os.environ, "OMP_THREAD_LIMIT": "1"})
    except FileNotFoundError:
        raise StepFailed("tesseract is missing (scripts/install-deps.sh installs tesseract-ocr and tesseract-ocr-deu)")
    if result.returncode != 0:
        raise StepFailed(f"tesseract failed on {path}: {result.stderr.strip()}")
    return [line.strip() for line in result.stdout.splitlines() if line.strip()]


def score(expected_lines, read_lines):
    """(line, similarity) for each expected line against the words read."""
    read_text = " ".join(read_lines)
    return [(line, line_similarity(line, read_text)) for line in expected_lines]


def wait_read(wid, expected_lines, path, timeout=8, threshold=THRESHOLD):
    """Photographs the window until OCR reads every expected line (the first paint can lag); returns
    the lines read. Raises StepFailed with what was read and each line's similarity when it never does."""
    deadline = time.monotonic() + timeout
    while True:
        photograph(wid, path)
        read_lines = read_image(path)
        scores = score(expected_lines, read_lines)
        if all(similarity >= threshold for _line, similarity in scores):
            return read_lines
        if time.monotonic() > deadline:
            missing = "; ".join(f"{line[:60]!r} {similarity:.2f}" for line, similarity in scores
                                if similarity < threshold)
            raise StepFailed(f"the screen of window {wid} does not show the text (photograph {path}): "
                             f"below {threshold} {missing}; OCR read {read_lines}")
        time.sleep(0.5)


def self_check(folder):
    """The reader against images of known content: text drawn as GTK draws a dialog's (DejaVu Sans,
    13 px) must be read, and a blank image or another text must not pass for it."""
    import tempfile

    lines = ["Hinweis aus der Ansicht", "Wirklich löschen?", "Das kann nicht rückgängig gemacht werden."]
    other = ["Einkaufsliste für die Woche", "Grüner Tee in Dosen"]
    folder = folder or tempfile.mkdtemp(prefix="ocr-")
    os.makedirs(folder, exist_ok=True)
    failures = []

    def draw(name, text):
        path = os.path.join(folder, name)
        picture = ["-size", "420x60", "xc:white"] if text is None else [f"label:{text}"]
        run(["convert", "-background", "white", "-fill", "black", "-font", "DejaVu-Sans", "-density", "96",
             "-pointsize", "10", *picture, path])
        return path

    cases = [("text.png", "\n".join(lines), True), ("blank.png", None, False), ("other.png", "\n".join(other), False)]
    for name, text, readable in cases:
        scores = score(lines, read_image(draw(name, text)))
        passed = all(s >= THRESHOLD for _l, s in scores)
        print(f"  {name}: " + ", ".join(f"{line!r} {s:.2f}" for line, s in scores))
        if passed != readable:
            failures.append(f"{name} {'was not read' if readable else 'passed for the expected text'}")
    for failure in failures:
        print(f"FAIL ocr_reader: {failure}")
    if not failures:
        print("PASS ocr_reader")
    return 0 if not failures else 1


if __name__ == "__main__":
    import sys
    sys.exit(self_check(sys.argv[1] if len(sys.argv) > 1 else None))
