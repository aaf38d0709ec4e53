"""Scores Auto Profile and the chart profile against the noise-free references.

Usage: score.py WORKDIR COND...   (reads WORKDIR/<cond>/{ref,noisy,auto,chart-profile}/)
One row per picture (PSNR dB of the input, Auto Profile, the chart profile and Auto Profile's
change), a summary per condition, and the outputs that are not better than their input.
"""
import glob, os, sys
import numpy as np, cv2


def psnr(ref, path):
    im = cv2.imread(path, cv2.IMREAD_COLOR)
    if im is None:
        return float('nan')
    return 10 * np.log10(255.0 ** 2 / np.mean((im.astype(np.float64) - ref) ** 2))


def main(work, conds):
    worse, sums = [], {}
    print('%-11s %-20s %8s %8s %8s %8s' % ('condition', 'picture', 'input', 'auto', 'chart', 'auto-in'))
    for cond in conds:
        rows = []
        for ref_path in sorted(glob.glob(os.path.join(work, cond, 'ref', '*.png'))):
            stem = os.path.splitext(os.path.basename(ref_path))[0]
            ref = cv2.imread(ref_path, cv2.IMREAD_COLOR).astype(np.float64)
            row = (psnr(ref, os.path.join(work, cond, 'noisy', stem + '.png')),
                   psnr(ref, os.path.join(work, cond, 'auto', stem + '_d.png')),
                   psnr(ref, os.path.join(work, cond, 'chart-profile', stem + '_d.png')))
            rows.append(row)
            flag = '' if row[1] > row[0] else '  WORSE'
            if flag:
                worse.append('%s/%s' % (cond, stem))
            print('%-11s %-20s %8.2f %8.2f %8.2f %+8.2f%s' % (cond, stem, row[0], row[1], row[2], row[1] - row[0], flag))
        sums[cond] = np.mean(rows, axis=0)
    print('\n%-11s %8s %8s %8s %8s' % ('condition', 'input', 'auto', 'chart', 'chart-auto'))
    for cond, (p_in, p_auto, p_chart) in sums.items():
        print('%-11s %8.2f %8.2f %8.2f %8.2f' % (cond, p_in, p_auto, p_chart, p_chart - p_auto))
    gap = np.mean([v[2] - v[1] for v in sums.values()])
    print('\nheld apart: %d output(s) not better than the input; mean gap to the chart profile %.2f dB' % (len(worse), gap))
    if worse:
        print('not better: ' + ', '.join(worse))
    return 1 if worse else 0


if __name__ == '__main__':
    sys.exit(main(sys.argv[1], sys.argv[2:]))
