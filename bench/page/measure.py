#!/usr/bin/env python3
"""How match.html of a large match answers in headless chromium.

    measure.py [-n RUNS] PAGE

Opens PAGE in a fresh headless chromium RUNS times (default 5) and prints,
as medians: the seconds from the start of the navigation to the first
cards in the document (the page's mark "tivmor-cards") and to the first
contentful paint, and the seconds a search for a surname takes from the
keystroke to the next frame painted, and a change of the status filter.
Also the file's size per pair. Needs Debian's chromium, chromium-driver and
python3-selenium.
"""
import argparse
import json
import os
import re
import shutil
import statistics
import tempfile

from selenium import webdriver
from selenium.webdriver.chrome.service import Service

# A filter applied, then the time until two animation frames later: the
# list is rendered and painted by then.
TIME_FILTER = """
const [id, value, done] = arguments;
const control = document.getElementById(id);
const start = performance.now();
if (control.tagName === 'SELECT') { control.value = value; control.dispatchEvent(new Event('change')); }
else { control.value = value; control.dispatchEvent(new Event('input')); }
requestAnimationFrame(() => requestAnimationFrame(() =>
  done([performance.now() - start, document.getElementById('shown').textContent])));
"""

# The times of the mark "tivmor-cards" and of the first contentful paint,
# once both are there. The page may be loaded before it is first painted
# (driver.get returns at the load event), so the paint is waited for rather
# than read at once; null for one that has not come within 30 seconds.
PAGE_READY = """
const done = arguments[arguments.length - 1];
const until = performance.now() + 30000;
const time = name => { const e = performance.getEntriesByName(name)[0]; return e ? e.startTime : null; };
(function look() {
  const cards = time('tivmor-cards'), paint = time('first-contentful-paint');
  if ((cards !== null && paint !== null) || performance.now() > until) done([cards, paint]);
  else setTimeout(look, 10);
})();
"""


def browser():
    profile = tempfile.mkdtemp(prefix='tivmor-measure.')
    options = webdriver.ChromeOptions()
    options.binary_location = shutil.which('chromium')
    for arg in ['--headless=new', '--disable-gpu', '--no-first-run', '--disable-background-networking',
                '--disable-component-update', '--disable-sync', '--user-data-dir=' + profile]:
        options.add_argument(arg)
    if os.geteuid() == 0:
        options.add_argument('--no-sandbox')
    return webdriver.Chrome(service=Service(shutil.which('chromedriver')), options=options), profile


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument('-n', type=int, default=5)
    parser.add_argument('page')
    args = parser.parse_args()
    page = os.path.abspath(args.page)
    with open(page, encoding='utf-8') as f:
        text = f.read()
    start = text.index('<script id="tivmor-data" type="application/json">') + 49
    pairs = len(json.loads(text[start:text.index('</script>', start)])['pairs'])
    size = os.path.getsize(page)
    first, paint, search, status = [], [], [], []
    shown = {}
    for _ in range(args.n):
        driver, profile = browser()
        try:
            driver.set_script_timeout(60)
            driver.get('file://' + page)
            cards, painted = driver.execute_async_script(PAGE_READY)
            if cards is None or painted is None:
                raise SystemExit('measure.py: %s: no %s within 30 s' % (
                    page, 'first contentful paint' if painted is None else 'mark "tivmor-cards"'))
            first.append(cards / 1000)
            paint.append(painted / 1000)
            took, shown['search'] = driver.execute_async_script(TIME_FILTER, 'f-name', 'smith')
            search.append(took / 1000)
            driver.execute_async_script(TIME_FILTER, 'f-name', '')
            took, shown['status'] = driver.execute_async_script(TIME_FILTER, 'f-status', 'probable')
            status.append(took / 1000)
        finally:
            driver.quit()
            shutil.rmtree(profile, ignore_errors=True)
    print('| | |')
    print('|---|---|')
    print('| pairs | %d |' % pairs)
    print('| match.html | %d bytes, %.0f bytes per pair |' % (size, size / pairs))
    print('| first cards (s) | %.3f |' % statistics.median(first))
    print('| first contentful paint (s) | %.3f |' % statistics.median(paint))
    print('| search "smith" (s) | %.3f (%s) |' % (statistics.median(search), shown['search']))
    print('| status probable (s) | %.3f (%s) |' % (statistics.median(status), shown['status']))
    print('(medians of %d runs, each in a fresh browser)' % args.n)


if __name__ == '__main__':
    main()
