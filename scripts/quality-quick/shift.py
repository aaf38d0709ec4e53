"""Copies a prepared quality set with every picture cropped from the top left by DX, DY pixels:
the noisy inputs, the references and the chart outputs alike, so the copy scores as the set
does while every block grid, search window and tile of the estimate falls elsewhere on the
picture. Shifts that are multiples of 8 keep a JPEG's block grid where the codec left it."""
import os
import sys

import cv2


def shift(src, dst, dx, dy):
    for cond in sorted(os.listdir(src)):
        if not os.path.isdir(os.path.join(src, cond, 'noisy')) or not os.path.isdir(os.path.join(src, cond, 'chart-profile')):
            continue
        for sub in ('noisy', 'ref', 'chart-profile'):
            os.makedirs(os.path.join(dst, cond, sub), exist_ok=True)
            for name in sorted(os.listdir(os.path.join(src, cond, sub))):
                if not name.endswith('.png'):
                    continue
                image = cv2.imread(os.path.join(src, cond, sub, name), cv2.IMREAD_UNCHANGED)
                if image is None or image.shape[0] <= dy or image.shape[1] <= dx:
                    sys.exit('cannot shift %s/%s/%s' % (cond, sub, name))
                cv2.imwrite(os.path.join(dst, cond, sub, name), image[dy:, dx:])


if __name__ == '__main__':
    if len(sys.argv) != 5:
        sys.exit('usage: shift.py SET COPY DX DY')
    shift(sys.argv[1], sys.argv[2], int(sys.argv[3]), int(sys.argv[4]))
