"""Builds the photographs set: eleven nature photographs from Debian's mate-backgrounds
package, under the development set's and the held-apart set's noise conditions.

Usage: prepare.py WORKDIR
Writes WORKDIR/dev (as ../shared/quality-eval lays out its work folder) and WORKDIR/held (as
scripts/quality-held does), each with <cond>/{noisy,ref}/*.png and <cond>/chart.png.
Deterministic for a given package version.
"""
import glob, os, subprocess, sys
import cv2

HERE = os.path.dirname(os.path.abspath(__file__))
DEV = os.path.normpath(os.path.join(HERE, '..', '..', '..', 'shared', 'quality-eval'))
HELD = os.path.join(HERE, '..', 'quality-held')
# The demo's sample is made from Dune.jpg: it stays out.
LEFT_OUT = ('Dune.jpg',)
# Scaled so that the long side has this many pixels: about a third of their size, which
# averages away most of their own compression noise and grain, so the reference is clean.
LONG_SIDE = 800


def fetch(work):
    folder = os.path.join(work, 'x', 'usr', 'share', 'backgrounds', 'mate', 'nature')
    if not os.path.isdir(folder):
        subprocess.run(['apt-get', 'download', '-qq', 'mate-backgrounds'], cwd=work, check=True)
        deb = sorted(glob.glob(os.path.join(work, 'mate-backgrounds_*.deb')))[-1]
        subprocess.run(['dpkg-deb', '-x', deb, os.path.join(work, 'x')], check=True)
    return folder


def load(folder, name):
    im = cv2.imread(os.path.join(folder, name), cv2.IMREAD_COLOR)
    if im is None:
        sys.exit('cannot read %s in %s' % (name, folder))
    im = cv2.cvtColor(im, cv2.COLOR_BGR2RGB)
    scale = LONG_SIDE / max(im.shape[:2])
    size = (int(im.shape[1] * scale) // 2 * 2, int(im.shape[0] * scale) // 2 * 2)
    return cv2.resize(im, size, interpolation=cv2.INTER_AREA)


def with_pictures(path, pictures):
    """The prepare module of the set at `path`, loading `pictures` as this set loads them."""
    sys.path.insert(0, path)
    try:
        import prepare
    finally:
        sys.path.pop(0)
    del sys.modules['prepare']  # the other set's module has the same name
    prepare.load, prepare.PICTURES = load, pictures
    return prepare


def main(work):
    os.makedirs(work, exist_ok=True)
    folder = fetch(work)
    pictures = [(folder, n) for n in sorted(os.listdir(folder)) if n.endswith('.jpg') and n not in LEFT_OUT]
    with_pictures(DEV, pictures).main(os.path.join(work, 'dev'))
    held = with_pictures(HELD, pictures)
    # The conditions the run scores: the held set's default group and its extremes.
    held.main(os.path.join(work, 'held'), held.GROUPS['default'] + held.GROUPS['extremes'])


if __name__ == '__main__':
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    main(sys.argv[1])
