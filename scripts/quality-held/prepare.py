"""Builds the held-apart quality sets: other pictures and other noise models than the
development set, to check that a change to Auto Profile is a method and not a fit.

Usage: prepare.py WORKDIR [CONDITION...]   (the seven held-apart conditions by default)
       prepare.py --names default|extremes|large   (prints the conditions of a group)
Writes WORKDIR/<cond>/{noisy,ref}/*.png and WORKDIR/<cond>/chart.png. Deterministic.
"""
import os, sys
import numpy as np, cv2
import skimage

SKIMAGE = os.path.join(os.path.dirname(skimage.__file__), 'data')
OPENCV = '/usr/share/doc/opencv-doc/examples/data'

# Portraits, animals, coins, a night sky, a tiny photograph, fur, a painted wall, sweets,
# a circuit board, a street scene, a toy render, a woodland close-up, a cluttered desk.
PICTURES = [
    (SKIMAGE, 'astronaut.png'), (SKIMAGE, 'camera.png'), (SKIMAGE, 'coffee.png'), (SKIMAGE, 'chelsea.png'),
    (SKIMAGE, 'coins.png'), (SKIMAGE, 'hubble_deep_field.jpg'),
    (OPENCV, 'HappyFish.jpg'), (OPENCV, 'apple.jpg'), (OPENCV, 'baboon.jpg'), (OPENCV, 'graf1.png'),
    (OPENCV, 'smarties.png'), (OPENCV, 'board.jpg'), (OPENCV, 'aero1.jpg'), (OPENCV, 'rubberwhale1.png'),
    (OPENCV, 'squirrel_cls.jpg'), (OPENCV, 'stuff.jpg'),
]

# Camera models the development set does not use: another colour matrix with a plain 2.2
# gamma at two full wells, linear output (no gamma: noise grows with brightness), and white
# noise of half the development set's strength.
CCM_B = np.array([[1.45, -0.35, -0.10], [-0.20, 1.40, -0.20], [0.02, -0.40, 1.38]])
CCM_LIN = np.array([[1.70, -0.55, -0.15], [-0.25, 1.55, -0.30], [0.05, -0.55, 1.50]])
CCM_C = np.array([[1.60, -0.45, -0.15], [-0.30, 1.50, -0.20], [0.00, -0.50, 1.50]])
CONDITIONS = {
    'b-2000':   ('sensor', 2000, 2.5, CCM_B, 2.2),
    'b-400':    ('sensor', 400, 2.0, CCM_B, 2.2),
    'lin-1500': ('sensor', 1500, 3.0, CCM_LIN, 1.0),
    'awgn-5':   ('awgn', 5, 0, None, None),
    'jpeg-1000': ('sensor', 1000, 2.5, CCM_B, 2.2),
    'jpeg-400': ('sensor', 400, 2.0, CCM_B, 2.2),
    'jpeg-2500': ('sensor', 2500, 2.5, CCM_B, 2.2),
    # The extremes, prepared only when asked for: a very high and a very low ISO of a third
    # colour matrix and a steeper gamma (2.4) with more read noise, white noise of four times
    # and of a fifth of the development set's, and the high ISO through a quality-75 JPEG.
    'c-150':    ('sensor', 150, 3.0, CCM_C, 2.4),
    'c-8000':   ('sensor', 8000, 2.0, CCM_C, 2.4),
    'awgn-20':  ('awgn', 20, 0, None, None),
    'awgn-2':   ('awgn', 2, 0, None, None),
    'jpeg-150': ('sensor', 150, 3.0, CCM_C, 2.4),
}
# Large pictures, prepared only when asked for: every picture mirrored into a 3 x 3 tile
# of itself (nine times the area, as a photograph of several megapixels holds many more
# blocks to read its noise from than a small picture does), under three of the conditions.
LARGE = {'b-400-x3': 'b-400', 'awgn-5-x3': 'awgn-5', 'jpeg-400-x3': 'jpeg-400'}
CONDITIONS.update({large: CONDITIONS[base] for large, base in LARGE.items()})
DEFAULT = ['b-2000', 'b-400', 'lin-1500', 'awgn-5', 'jpeg-1000', 'jpeg-400', 'jpeg-2500']
GROUPS = {'default': DEFAULT, 'extremes': ['c-150', 'c-8000', 'awgn-20', 'awgn-2', 'jpeg-150'],
          'large': list(LARGE)}
# Conditions whose pictures (and chart) were saved as a camera's JPEG of that quality (4:2:0
# chroma): the noise then spreads by 8 x 8 block and its colour is subsampled, as in most
# photographs users filter. Stored decoded, as PNG. The reference is the noise-free picture
# through the same JPEG: subsampling takes fine colour from both, which no filter restores.
# Three strengths: mild noise under stronger compression keeps the least of its noise.
JPEG_QUALITY = {'jpeg-1000': 90, 'jpeg-400': 85, 'jpeg-2500': 80, 'jpeg-150': 75}
JPEG_QUALITY.update({large: JPEG_QUALITY[base] for large, base in LARGE.items() if base in JPEG_QUALITY})


def mosaic(cam):
    m = np.zeros(cam.shape[:2], np.float64)
    m[0::2, 0::2] = cam[0::2, 0::2, 0]; m[0::2, 1::2] = cam[0::2, 1::2, 1]
    m[1::2, 0::2] = cam[1::2, 0::2, 1]; m[1::2, 1::2] = cam[1::2, 1::2, 2]
    return m


def develop(m, ccm, gamma):
    raw = (np.clip(m, 0, 1) * 65535).round().astype(np.uint16)
    rgb = cv2.cvtColor(raw, cv2.COLOR_BayerBG2RGB).astype(np.float64) / 65535
    out = np.clip(rgb @ ccm.T, 0, 1) ** (1 / gamma)
    return (out * 255).round().clip(0, 255).astype(np.uint8)


def add_noise(rgb8, cond, rng):
    kind, a, b, ccm, gamma = CONDITIONS[cond]
    if kind == 'awgn':
        return rgb8, np.clip(rgb8 + rng.normal(0, a, rgb8.shape), 0, 255).round().astype(np.uint8)
    cam = np.clip((rgb8 / 255.0) ** gamma @ np.linalg.inv(ccm).T, 0, 1)
    m = mosaic(cam)
    noisy = (rng.poisson(m * a) + rng.normal(0, b, m.shape)) / a
    return develop(m, ccm, gamma), develop(noisy, ccm, gamma)


def compress(rgb8, cond):
    if cond not in JPEG_QUALITY:
        return rgb8
    bgr = cv2.cvtColor(rgb8, cv2.COLOR_RGB2BGR)
    # libjpeg's default subsampling for colour is 4:2:0.
    ok, data = cv2.imencode('.jpg', bgr, [cv2.IMWRITE_JPEG_QUALITY, JPEG_QUALITY[cond]])
    assert ok
    return cv2.cvtColor(cv2.imdecode(data, cv2.IMREAD_COLOR), cv2.COLOR_BGR2RGB)


def load(folder, name):
    im = cv2.imread(os.path.join(folder, name), cv2.IMREAD_COLOR)
    if im is None:
        sys.exit('missing %s in %s: install python3-skimage and opencv-doc' % (name, folder))
    im = cv2.cvtColor(im, cv2.COLOR_BGR2RGB)
    if max(im.shape[:2]) > 1200:
        im = cv2.resize(im, (im.shape[1] // 2, im.shape[0] // 2), interpolation=cv2.INTER_AREA)
    return im


def tile(im):
    """The picture mirrored into a 3 x 3 tile of itself: no seam breaks its texture."""
    row = np.concatenate([im, im[:, ::-1], im], 1)
    return np.ascontiguousarray(np.concatenate([row, row[::-1], row], 0))


def chart():
    levels = [20, 40, 60, 85, 110, 135, 160, 185, 205, 225, 240, 250]
    c = np.zeros((1500, 2000, 3), np.uint8)
    for i, level in enumerate(levels):
        r, k = divmod(i, 4)
        c[r * 500:(r + 1) * 500, k * 500:(k + 1) * 500] = level
    return c


def main(work, conds):
    pictures = {os.path.splitext(n)[0]: load(f, n) for f, n in PICTURES}
    for seed, cond in enumerate(CONDITIONS):
        if cond not in conds:
            continue
        rng = np.random.default_rng(7000 + seed)
        for sub in ('noisy', 'ref'):
            os.makedirs(os.path.join(work, cond, sub), exist_ok=True)
        for stem, im in pictures.items():
            ref, noisy = add_noise(tile(im) if cond in LARGE else im, cond, rng)
            ref, noisy = compress(ref, cond), compress(noisy, cond)
            for sub, pic in (('ref', ref), ('noisy', noisy)):
                cv2.imwrite(os.path.join(work, cond, sub, stem + '.png'), cv2.cvtColor(pic, cv2.COLOR_RGB2BGR))
        _, shot = add_noise(chart(), cond, rng)
        shot = compress(shot, cond)
        cv2.imwrite(os.path.join(work, cond, 'chart.png'), cv2.cvtColor(shot, cv2.COLOR_RGB2BGR))
    print('prepared %d pictures x %d conditions in %s' % (len(pictures), len(conds), work))


if __name__ == '__main__':
    if sys.argv[1:2] == ['--names']:
        if len(sys.argv) != 3 or sys.argv[2] not in GROUPS:
            sys.exit('usage: prepare.py --names ' + '|'.join(GROUPS))
        print(' '.join(GROUPS[sys.argv[2]]))
        sys.exit(0)
    unknown = [c for c in sys.argv[2:] if c not in CONDITIONS]
    if unknown:
        sys.exit('unknown condition ' + ' '.join(unknown))
    main(sys.argv[1], sys.argv[2:] or DEFAULT)
