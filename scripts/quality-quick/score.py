"""Scores a quick run: per condition the mean PSNR of Auto Profile, its mean gap to the chart
profile and the outputs not better than their input; with a baseline run, every picture that
moved by 0.05 dB or more. The input and chart figures are read once per set and kept."""
import glob
import json
import os
import sys
from concurrent.futures import ProcessPoolExecutor

import cv2
import numpy as np


def psnr(a, b):
    mse = np.mean((a.astype(np.float64) - b.astype(np.float64)) ** 2)
    return 10 * np.log10(255.0 ** 2 / mse) if mse > 0 else 99.0


def conditions(root):
    return sorted(c for c in os.listdir(root)
                  if os.path.isdir(os.path.join(root, c, 'noisy')) and os.path.isdir(os.path.join(root, c, 'chart-profile')))


def pictures(root, cond):
    return sorted(os.path.basename(f)[:-4] for f in glob.glob(os.path.join(root, cond, 'ref', '*.png')))


def fixed(job):
    root, cond, stem = job
    ref = cv2.imread(os.path.join(root, cond, 'ref', stem + '.png'))
    noisy = cv2.imread(os.path.join(root, cond, 'noisy', stem + '.png'))
    chart = cv2.imread(os.path.join(root, cond, 'chart-profile', stem + '_d.png'))
    return psnr(ref, noisy), psnr(ref, chart) if chart is not None else float('nan')


def auto(job):
    root, cond, stem, run = job
    ref = cv2.imread(os.path.join(root, cond, 'ref', stem + '.png'))
    out = cv2.imread(os.path.join(run, cond, stem + '_d.png'))
    return psnr(ref, out) if out is not None else float('nan')


def main(out, name, sets, baseline):
    run = os.path.join(out, name)
    jobs = [(root, cond, stem) for root in sets for cond in conditions(root) for stem in pictures(root, cond)]
    cache = os.path.join(out, 'fixed.json')
    # The inputs and chart outputs change only when a set is prepared or run in full again.
    stamp = {root: max(os.path.getmtime(f) for f in glob.glob(os.path.join(root, '*', 'chart-profile', '*_d.png')))
             for root in sets}
    known = json.load(open(cache)) if os.path.exists(cache) else {}
    with ProcessPoolExecutor() as pool:
        if known.get('stamp') != stamp or len(known.get('rows', {})) != len(jobs):
            rows = dict(('|'.join(j[1:]), v) for j, v in zip(jobs, pool.map(fixed, jobs)))
            known = {'stamp': stamp, 'rows': rows}
            json.dump(known, open(cache, 'w'))
        scores = dict(('|'.join(j[1:]), v) for j, v in zip(jobs, pool.map(auto, [j + (run,) for j in jobs])))
    json.dump(scores, open(os.path.join(out, name + '.json'), 'w'))
    rows = known['rows']
    for root in sets:
        gaps, notBetter = [], []
        print('%-12s %8s %8s %8s %6s' % ('condition', 'input', 'auto', 'chart', 'gap'))
        for cond in conditions(root):
            keys = ['%s|%s' % (cond, s) for s in pictures(root, cond)]
            i = np.mean([rows[k][0] for k in keys])
            c = np.mean([rows[k][1] for k in keys])
            a = np.mean([scores[k] for k in keys])
            gaps.append(c - a)
            notBetter += [k.replace('|', '/') for k in keys if not scores[k] > rows[k][0]]
            print('%-12s %8.2f %8.2f %8.2f %6.2f' % (cond, i, a, c, c - a))
        print('%s: mean gap to the chart %.3f dB; %d not better than the input%s\n'
              % (root, np.mean(gaps), len(notBetter), (': ' + ' '.join(notBetter)) if notBetter else ''))
    if baseline:
        before = json.load(open(os.path.join(out, baseline + '.json')))
        moved = [(k, before[k], scores[k]) for k in sorted(scores) if k in before and abs(scores[k] - before[k]) >= 0.05]
        print('against %s: %d picture(s) moved by 0.05 dB or more' % (baseline, len(moved)))
        for k, b, a in moved:
            print('  %-34s %6.2f -> %6.2f (%+.2f)  input %.2f chart %.2f' % (k.replace('|', '/'), b, a, a - b, *rows[k]))


if __name__ == '__main__':
    if len(sys.argv) < 5:
        sys.exit('usage: score.py OUT NAME DEV HELD [BASELINE]')
    main(sys.argv[1], sys.argv[2], sys.argv[3:5], sys.argv[5] if len(sys.argv) > 5 else None)
