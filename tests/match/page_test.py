#!/usr/bin/env python3
"""match.html in a real browser: Debian's chromium, headless, driven by
chromedriver through selenium.

    page_test.py CASE --demo DEMO_SH --workspace DIR --scratch DIR --artefacts DIR

CASE is one of the functions named in CASES. The demo's page comes from
running examples/demo.sh on the built workspace; the hostile case loads its
own trees with the built load.exe. Each case also fails on any message the
page leaves on the browser's console. Exits 77 (skipped) only when chromium
is not installed.
"""
import argparse
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time

CHROMIUM = shutil.which('chromium') or shutil.which('chromium-browser')
CHROMEDRIVER = shutil.which('chromedriver')
SKIP = 77

if not CHROMIUM:
    print('SKIPPED: chromium is not installed (Debian packages chromium, chromium-driver, '
          'python3-selenium); the page was not tested in a browser')
    sys.exit(SKIP)

try:
    from selenium import webdriver
    from selenium.common.exceptions import NoAlertPresentException
    from selenium.webdriver.chrome.service import Service
    from selenium.webdriver.common.by import By
    from selenium.webdriver.common.keys import Keys
except ImportError:
    sys.exit('page_test: chromium is installed but selenium is not (Debian: python3-selenium)')
if not CHROMEDRIVER:
    sys.exit('page_test: chromium is installed but chromedriver is not (Debian: chromium-driver)')


class Failure(Exception):
    pass


def check(condition, what):
    if not condition:
        raise Failure(what)


def equal(got, want, what):
    if got != want:
        raise Failure('%s:\n  got  %r\n  want %r' % (what, got, want))


class Browser:
    """A headless chromium with a fresh profile and a download directory."""

    def __init__(self, scratch):
        self.profile = tempfile.mkdtemp(prefix='profile.', dir=scratch)
        self.downloads = tempfile.mkdtemp(prefix='downloads.', dir=scratch)
        options = webdriver.ChromeOptions()
        options.binary_location = CHROMIUM
        for arg in ['--headless=new', '--disable-gpu', '--no-first-run',
                    '--disable-background-networking', '--disable-component-update',
                    '--disable-sync', '--user-data-dir=' + self.profile]:
            options.add_argument(arg)
        if os.geteuid() == 0:
            options.add_argument('--no-sandbox')
        options.add_experimental_option('prefs', {
            'download.default_directory': self.downloads,
            'download.prompt_for_download': False,
        })
        options.set_capability('goog:loggingPrefs', {'browser': 'ALL'})
        self.driver = webdriver.Chrome(service=Service(CHROMEDRIVER), options=options)
        self.driver.execute_cdp_cmd('Page.setDownloadBehavior',
                                    {'behavior': 'allow', 'downloadPath': self.downloads})
        self.driver.set_window_size(1280, 1000)

    def open(self, path):
        self.driver.get('file://' + os.path.abspath(path))
        self.wait(lambda: self.js('return document.documentElement.dataset.ready') == 'true',
                  'the page to be ready')

    def js(self, script, *args):
        return self.driver.execute_script(script, *args)

    def wait(self, condition, what, seconds=10):
        end = time.time() + seconds
        while time.time() < end:
            if condition():
                return
            time.sleep(0.05)
        raise Failure('timed out waiting for ' + what)

    def find(self, css):
        return self.driver.find_element(By.CSS_SELECTOR, css)

    def all(self, css):
        return self.driver.find_elements(By.CSS_SELECTOR, css)

    def text(self, css):
        return self.find(css).get_attribute('textContent')

    def card_titles(self):
        return [e.get_attribute('textContent') for e in self.all('article.card h3')]

    def console(self):
        return self.driver.get_log('browser')

    def no_alert(self):
        try:
            text = self.driver.switch_to.alert.text
        except NoAlertPresentException:
            return
        raise Failure('an alert ran: %r' % text)

    def focus_card(self, position):
        self.js('arguments[0].focus()', self.find('article.card[data-position="%d"]' % position))

    def press(self, key):
        self.driver.switch_to.active_element.send_keys(key)

    def search(self, text):
        box = self.find('#f-name')
        box.clear()
        if text:
            box.send_keys(text)
        else:
            box.send_keys('x', Keys.BACKSPACE)

    def set_page_size(self, n):
        select = self.find('#pager-top select.page-size')
        select.find_element(By.CSS_SELECTOR, 'option[value="%d"]' % n).click()

    def export(self):
        target = os.path.join(self.downloads, 'decisions.csv')
        if os.path.exists(target):
            os.remove(target)
        self.find('#export').click()
        self.wait(lambda: os.path.exists(target)
                  and not any(n.endswith('.crdownload') for n in os.listdir(self.downloads)),
                  'decisions.csv to be downloaded')
        with open(target, 'rb') as f:
            return f.read()

    def open_file(self, path):
        self.find('#import-file').send_keys(os.path.abspath(path))

    def screenshot(self, path, width):
        """The first screen (path-top.png) and the whole page (path.png) at
        width CSS pixels; returns the page's width there."""
        self.driver.execute_cdp_cmd('Emulation.setDeviceMetricsOverride', {
            'width': width, 'height': 900, 'deviceScaleFactor': 1, 'mobile': width < 600})
        self.driver.save_screenshot(path + '-top.png')
        height = self.js('return document.documentElement.scrollHeight')
        self.driver.execute_cdp_cmd('Emulation.setDeviceMetricsOverride', {
            'width': width, 'height': min(height, 16000), 'deviceScaleFactor': 1,
            'mobile': width < 600})
        self.driver.save_screenshot(path + '.png')
        overflow = self.js('return document.documentElement.scrollWidth')
        self.driver.execute_cdp_cmd('Emulation.clearDeviceMetricsOverride', {})
        return overflow

    def __enter__(self):
        return self

    def __exit__(self, failed, *rest):
        """Quits; when the case has not failed otherwise, fails on any message
        the page left on the console."""
        messages = self.console()
        self.driver.quit()
        shutil.rmtree(self.profile, ignore_errors=True)
        if failed is None:
            equal(messages, [], 'messages on the console')
        return False


def run_demo(args):
    """examples/demo.sh on the built workspace: (match.html, the report, match.csv)."""
    tmp = tempfile.mkdtemp(prefix='demo.', dir=args.scratch)
    env = dict(os.environ, TMPDIR=tmp)
    out = subprocess.run(['sh', args.demo, args.workspace], env=env, check=True,
                         stdout=subprocess.PIPE, stderr=subprocess.PIPE).stdout.decode()
    lines = out.split('\n')
    at = lines.index('The page to review the pairs and decide on them, in any browser:')
    page = lines[at + 1].strip()
    check(page.endswith('/match.html') and os.path.isfile(page), 'the demo names its page: ' + page)
    check(not os.path.exists(page + '.tmp'), 'no match.html.tmp is left')
    with open(os.path.join(os.path.dirname(page), 'match.csv'), encoding='utf-8', newline='') as f:
        csv_text = f.read()
    report = out[out.index('Tivmor match report'):]
    return page, report, csv_text


def csv_rows(text):
    import csv
    import io
    rows = list(csv.reader(io.StringIO(text)))
    # A cell that would open as a formula is written with a ' in front.
    rows = [[c[1:] if c[:1] == "'" and c[1:2] in ('=', '+', '-', '@', '\t', '\r') else c
             for c in row] for row in rows]
    equal(rows[0], ['score', 'status', 'id1', 'id2', 'file1', 'xref1', 'file2', 'xref2',
                    'name1', 'name2', 'life1', 'life2'], 'the header of match.csv')
    return rows[1:]


def summary_of(report):
    """The numbers of the report's Summary, by label."""
    part = report[report.index('\nSummary\n'):]
    found = dict(re.findall(r'^  (\S.*?)\s+(\d+)$', part, re.M))
    return {k: int(v) for k, v in found.items()}


# ---- The cases ----

def demo_pairs_and_summary(args):
    page, report, csv_text = run_demo(args)
    rows = csv_rows(csv_text)
    summary = summary_of(report)
    with Browser(args.scratch) as b:
        b.open(page)
        # Every pair, in the order of match.csv, page after page.
        titles = []
        while True:
            titles += b.card_titles()
            nxt = b.find('#pager-bottom .page-next')
            if not nxt.is_enabled():
                break
            nxt.click()
        want = ['%s = %s' % (r[8] or '(no name)', r[9] or '(no name)') for r in rows]
        equal(titles, want, 'the cards, page after page')
        equal(b.text('#shown'), 'Pairs %d\u2013%d of %d shown (%d pairs in all).'
              % ((len(rows) - 1) // 25 * 25 + 1, len(rows), len(rows), len(rows)),
              'what the last page says')
        for title in ['Catherine Muller = Katharina M\u00fcller',
                      'John George Bruckner = Johann Georg Br\u00fcckner',
                      'Daniel Sorensen = Daniel Peter S\u00f8rensen']:
            check(title in titles, 'a card ' + title)
        # The summary's picture gives the report's numbers.
        counts = {e.get_attribute('data-count'): int(e.get_attribute('textContent'))
                  for e in b.all('#counts-chart text[data-count]')}
        equal(counts, {
            'matched': summary['Matched pairs'],
            'conflicting': summary['Matched pairs with conflicts'],
            'probable': summary['Probable pairs'],
            'only1': summary['Only in database 1 (not matched)'],
            'only2': summary['Only in database 2 (not matched)'],
        }, 'the counts of the summary')
        bins = [(g.get_attribute('data-bin'),
                 int(g.find_element(By.CSS_SELECTOR, 'text[data-count]').get_attribute('textContent')))
                for g in b.all('#histogram g.histogram-bin')]
        scores = [int(r[0]) for r in rows]
        want_bins = []
        for label, _ in bins:
            lo, hi = (100, 100) if label == '100' else map(int, label.split('\u2013'))
            want_bins.append((label, sum(1 for s in scores if lo <= s <= hi)))
        equal(bins, want_bins, 'the histogram against the scores of match.csv')
        equal(sum(n for _, n in bins), summary['Matched pairs'] + summary['Probable pairs'],
              'the histogram holds every pair')
        equal(bins[0][0], '50\u201354', 'the first bin starts at the probable score')
        # The header names both databases and their files.
        equal([e.get_attribute('textContent') for e in b.all('#databases h2, #databases li')],
              ['Database 1: 59 persons, 20 families', 'ruth.ged: 59 persons, 20 families',
               'Database 2: 57 persons, 19 families', 'daniel.ged: 57 persons, 19 families'],
              'the databases at the top')
        # A card: both persons, the evidence, the family joined across.
        b.set_page_size(50)
        card = b.all('article.card')[6]
        equal(card.find_element(By.CSS_SELECTOR, 'h3').text, 'James Ashworth = James Ashworth',
              'the seventh card')
        equal([e.get_attribute('textContent') for e in card.find_elements(By.CSS_SELECTOR, '.labels li')],
              ['agrees: given name', 'agrees: surname', 'agrees: sex', 'agrees: birth date',
               'agrees: death date', 'agrees: death place', 'conflicts: birth place'],
              'the evidence of James Ashworth')
        rows_of_family = [[c.get_attribute('textContent') for c in li.find_elements(By.CSS_SELECTOR, '.rel, .join')]
                          for li in card.find_elements(By.CSS_SELECTOR, '.family-row')]
        check(['father Thomas Ashworth I1, b. 12 MAR 1832, d. 4 FEB 1901', '=',
               'father Thomas Ashworth I57, b. 12 MAR 1832'] in rows_of_family,
              'the fathers joined across: %r' % rows_of_family)
        check(['daughter Ellen Ashworth I21, b. 1897, d. 1898+ database 1 adds', '', '']
              in rows_of_family, 'the daughter only database 1 has: %r' % rows_of_family)
        # Print: the controls go, the cards stay.
        b.driver.execute_cdp_cmd('Emulation.setEmulatedMedia', {'media': 'print'})
        equal(b.js("return getComputedStyle(document.getElementById('filters')).display"), 'none',
              'the filters in print')
        equal(b.js("return getComputedStyle(document.querySelector('article.card')).breakInside"),
              'avoid', 'a card in print')
        b.driver.execute_cdp_cmd('Emulation.setEmulatedMedia', {'media': ''})
        # The pictures of the page, at desktop and at phone width, which must
        # not scroll sideways.
        b.set_page_size(25)
        b.js('window.scrollTo(0, 0)')
        os.makedirs(args.artefacts, exist_ok=True)
        b.screenshot(os.path.join(args.artefacts, 'demo-desktop'), 1280)
        width = b.screenshot(os.path.join(args.artefacts, 'demo-320'), 320)
        equal(width, 320, 'the width of the page at 320 px')


def demo_search(args):
    page, report, csv_text = run_demo(args)
    rows = csv_rows(csv_text)
    summary = summary_of(report)
    with Browser(args.scratch) as b:
        b.open(page)
        cases = [
            ('Muller', ['Catherine Muller = Katharina M\u00fcller']),
            ('m\u00fcller', ['Catherine Muller = Katharina M\u00fcller']),
            ('  KATHARINA  ', ['Catherine Muller = Katharina M\u00fcller']),
            ('sorensen lars', ['Lars Sorensen = Lars S\u00f8rensen']),
            ('H\u00e9l\u00e8ne', ['Helen Lefevre = H\u00e9l\u00e8ne Lef\u00e8vre']),
            ('I57', ['Thomas Ashworth = Thomas Ashworth']),
            ('@P154@', ['Catherine Muller = Katharina M\u00fcller']),
            ('nobody', []),
        ]
        for query, want in cases:
            b.search(query)
            equal(b.card_titles(), want, 'the cards found by %r' % query)
        b.search('Ashworth')
        b.set_page_size(50)
        ashworth = ['%s = %s' % (r[8], r[9]) for r in rows
                    if 'ashworth' in r[8].lower() or 'ashworth' in r[9].lower()]
        equal(b.card_titles(), ashworth, 'the cards found by Ashworth')
        equal(b.text('#shown'), 'Pairs 1\u2013%d of %d shown (%d pairs in all).'
              % (len(ashworth), len(ashworth), len(rows)), 'what the page says it shows')
        b.search('')
        equal(len(b.card_titles()), len(rows), 'the search cleared')
        b.find('#f-conflicts').click()
        equal(len(b.card_titles()), summary['Matched pairs with conflicts'],
              'only the pairs with conflicts')
        equal(b.card_titles(), ['James Ashworth = James Ashworth', 'George Ashworth = George Ashworth'],
              'the pairs with conflicts')
        b.find('#f-conflicts').click()
        b.find('#f-status option[value="probable"]').click()
        equal(len(b.card_titles()), summary['Probable pairs'], 'only the probable pairs')
        b.find('#f-status option[value=""]').click()
        b.find('#f-sort option[value="id2"]').click()
        by_id2 = sorted(rows, key=lambda r: int(r[3].lstrip("'")[2:-1]))
        equal(b.card_titles()[:3], ['%s = %s' % (r[8], r[9]) for r in by_id2[:3]],
              'the first cards sorted by database 2 id')


# Pairs 1 and 3 of the demo decided, the second with a note that needs
# quoting and neutralising.
DEMO_DECISIONS = (
    b'decision,file1,xref1,file2,xref2,note\r\n'
    b'same,ruth.ged,"\'@I1@",daniel.ged,"\'@P157@",\r\n'
    b'different,ruth.ged,"\'@I3@",daniel.ged,"\'@P155@","\'=SUM(1) ""so"", no"\r\n'
)


def decided_text(b):
    return b.text('#decided-count')


def demo_decisions(args):
    page, report, csv_text = run_demo(args)
    rows = csv_rows(csv_text)
    n = len(rows)
    saved = os.path.join(args.scratch, 'decisions.csv')
    with Browser(args.scratch) as b:
        b.open(page)
        equal(b.export(), b'decision,file1,xref1,file2,xref2,note\r\n', 'the export of no decision')
        b.focus_card(0)
        b.press('s')  # the first card, then on to the second
        b.press('j')  # the third
        b.press('d')
        equal(decided_text(b), 'Decided: 2 of %d pairs (same 1, different 1).' % n, 'after s and d')
        cards = b.all('article.card')
        equal(cards[0].find_element(By.CSS_SELECTOR, '.tag.decision').text, 'decided: same', 'card 1')
        equal(cards[2].find_element(By.CSS_SELECTOR, '.tag.decision').text, 'decided: different', 'card 3')
        equal(cards[2].find_element(By.CSS_SELECTOR, 'button.different').get_attribute('aria-pressed'),
              'true', 'the pressed button of card 3')
        note = cards[2].find_element(By.CSS_SELECTOR, 'input[data-note]')
        note.send_keys('=SUM(1) "so", no', Keys.TAB)
        # u takes back the last decision, s puts it back.
        b.press('u')
        equal(decided_text(b), 'Decided: 2 of %d pairs (same 1, different 1).' % n, 'the note undone')
        b.find('article.card[data-position="2"] input[data-note]').send_keys('=SUM(1) "so", no', Keys.TAB)
        b.focus_card(3)
        b.press('s')
        equal(decided_text(b), 'Decided: 3 of %d pairs (same 2, different 1).' % n, 'card 4 decided')
        b.press('u')
        equal(decided_text(b), 'Decided: 2 of %d pairs (same 1, different 1).' % n, 'card 4 undone')
        exported = b.export()
        equal(exported, DEMO_DECISIONS, 'the exported decisions.csv')
        with open(saved, 'wb') as f:
            f.write(exported)
        # Kept in the browser: the same decisions after the page is opened again.
        b.open(page)
        equal(decided_text(b), 'Decided: 2 of %d pairs (same 1, different 1).' % n, 'after a reload')
        equal(b.export(), DEMO_DECISIONS, 'the export after a reload')

    # A new browser knows nothing until the file is opened.
    with Browser(args.scratch) as b:
        b.open(page)
        equal(decided_text(b), 'Decided: 0 of %d pairs (same 0, different 0).' % n, 'a new browser')
        bad = [
            ('wrong header', b'decided,file1,xref1,file2,xref2,note\r\n',
             'line 1: the header has no column decision (decision,file1,xref1,file2,xref2,note)'),
            ('empty xref', b'decision,file1,xref1,file2,xref2,note\r\nsame,ruth.ged, ,daniel.ged,@P157@,\r\n',
             'line 2: column xref1 is empty'),
            ('unknown decision', b'decision,file1,xref1,file2,xref2,note\r\n'
             b'same,ruth.ged,"\'@I1@",daniel.ged,"\'@P157@",\r\nmaybe,ruth.ged,@I2@,daniel.ged,@P156@,\r\n',
             'line 3: the decision "maybe" is neither same nor different'),
            ('open quote', b'decision,file1,xref1,file2,xref2,note\r\nsame,"ruth.ged,@I1@,d,@P1@,\r\n',
             'line 3: a quoted field is not closed'),
            ('short row', b'decision,file1,xref1,file2,xref2,note\r\nsame,ruth.ged,@I1@\r\n',
             'line 2: 3 fields where the header has 6'),
            ('not UTF-8', b'decision,file1,xref1,file2,xref2,note\r\nsame,r\xffth.ged,@I1@,d,@P1@,\r\n',
             'it is not UTF-8 text'),
        ]
        for name, content, why in bad:
            path = os.path.join(args.scratch, 'bad.csv')
            with open(path, 'wb') as f:
                f.write(content)
            b.js("document.getElementById('message').textContent = ''")
            b.open_file(path)
            b.wait(lambda: 'cannot be read' in b.text('#message'), 'the message on ' + name)
            equal(b.text('#message'), 'bad.csv cannot be read: %s. Nothing was changed.' % why, name)
            equal(decided_text(b), 'Decided: 0 of %d pairs (same 0, different 0).' % n,
                  'the decisions after ' + name)
        b.open_file(saved)
        b.wait(lambda: b.text('#message').startswith('Opened'), 'the file to be opened')
        equal(b.text('#message'), 'Opened decisions.csv: 2 decisions.', 'the message on opening')
        equal(decided_text(b), 'Decided: 2 of %d pairs (same 1, different 1).' % n, 'opened')
        cards = b.all('article.card')
        equal([c.find_element(By.CSS_SELECTOR, '.tag.decision').text for c in cards[:4]],
              ['decided: same', 'undecided', 'decided: different', 'undecided'], 'the cards opened')
        equal(cards[2].find_element(By.CSS_SELECTOR, 'input[data-note]').get_attribute('value'),
              '=SUM(1) "so", no', 'the note opened')
        equal(b.export(), DEMO_DECISIONS, 'the export of what was opened')
        # Columns in another order and case, LF line ends, blank lines, an
        # xref without its @ signs: read as match and merge read them.
        path = os.path.join(args.scratch, 'loose.csv')
        with open(path, 'wb') as f:
            f.write(b'\xef\xbb\xbfXref1,File1,Note,Decision,File2,Xref2,Extra\n\n'
                    b'@I2@,ruth.ged,,Same,daniel.ged,P156,x\n')
        b.open_file(path)
        b.wait(lambda: b.text('#message').startswith('Opened loose.csv'), 'loose.csv to be opened')
        equal(b.text('#message'), 'Opened loose.csv: 1 decision.', 'the message on loose.csv')
        equal(decided_text(b), 'Decided: 3 of %d pairs (same 2, different 1).' % n, 'loose.csv opened')
        b.press('u')
        equal(decided_text(b), 'Decided: 2 of %d pairs (same 1, different 1).' % n, 'loose.csv undone')
        # match.csv rows whose status says same or different are decisions too.
        marked = csv_text.split('\r\n')
        marked[2] = re.sub(r'^(\d+),matched,', r'\1,different,', marked[2])
        path = os.path.join(args.scratch, 'marked.csv')
        with open(path, 'w', encoding='utf-8', newline='') as f:
            f.write('\r\n'.join(marked))
        b.open_file(path)
        b.wait(lambda: b.text('#message').startswith('Opened marked.csv'), 'match.csv to be opened')
        equal(decided_text(b), 'Decided: 3 of %d pairs (same 1, different 2).' % n, 'match.csv opened')
        b.press('u')
        equal(decided_text(b), 'Decided: 2 of %d pairs (same 1, different 1).' % n, 'opening undone')

    # The exported file in the workspace: match follows it (the pair decided
    # different is gone), and a new browser starts from it.
    ws = os.path.dirname(page)
    shutil.copy(saved, os.path.join(ws, 'decisions.csv'))
    subprocess.run(['match', 'load '], executable=os.path.join(args.workspace, 'match'), cwd=ws,
                   check=True, stdout=subprocess.DEVNULL)
    with Browser(args.scratch) as b:
        b.open(page)
        equal(b.text('#message'), 'Started from 2 decisions of decisions.csv.', 'the message')
        equal(decided_text(b), 'Decided: 1 of %d pairs (same 1, different 0); 1 more about pairs '
              'not in this report.' % (n - 1), 'the decisions of decisions.csv')
        equal([e.text for e in b.all('article.card')[0].find_elements(By.CSS_SELECTOR, '.tag')],
              ['matched', 'decided: same', 'decisions.csv line 2: same'], 'the tags of card 1')
        check('John George Bruckner = Johann Georg Br\u00fcckner' not in b.card_titles(),
              'the pair decided different is no card')
        equal(b.export(), DEMO_DECISIONS, 'the export of what decisions.csv held')


HOSTILE_NAME = '<img src=x onerror=alert(1)>'
HOSTILE_PLACE = '</script><script>alert(2)</script>'


def hostile(args):
    ws = tempfile.mkdtemp(prefix='hostile.', dir=args.scratch)
    os.mkdir(os.path.join(ws, 'data'))
    files = ['tree "one", <i>x.ged', "=cmd|' two.ged"]
    for k, name in enumerate(files):
        father = '' if k else ('0 @I2@ INDI\n1 NAME <svg onload=alert(3)> /Smith/\n1 SEX M\n1 FAMS @F1@\n'
                               '0 @F1@ FAM\n1 HUSB @I2@\n1 CHIL @I1@\n')
        with open(os.path.join(ws, name), 'w', encoding='utf-8') as f:
            f.write('0 HEAD\n1 GEDC\n2 VERS 5.5.1\n2 FORM LINEAGE-LINKED\n1 CHAR UTF-8\n'
                    '0 @I1@ INDI\n1 NAME %s /Smith/\n1 SEX M\n1 BIRT\n2 DATE 1850\n2 PLAC %s\n%s%s'
                    '0 TRLR\n' % (HOSTILE_NAME, HOSTILE_PLACE, '1 FAMC @F1@\n' if not k else '', father))
        for mode in (['loaddata', 'loadfam'], ['loaddat2', 'loadfam2'])[k]:
            subprocess.run(['load ', mode, name, ''], executable=os.path.join(args.workspace, 'load.exe'),
                           cwd=ws, check=True, stdout=subprocess.DEVNULL)
        for f in ('foreign1', 'foreign2'):
            os.remove(os.path.join(ws, 'data', f))
    subprocess.run(['match', 'load '], executable=os.path.join(args.workspace, 'match'), cwd=ws,
                   check=True, stdout=subprocess.DEVNULL)
    page = os.path.join(ws, 'match.html')
    with open(page, encoding='utf-8') as f:
        html = f.read()
    for raw in (HOSTILE_NAME, HOSTILE_PLACE, '<svg onload', '<i>x'):
        check(raw not in html, 'match.html holds %r as it is' % raw)
    with Browser(args.scratch) as b:
        b.open(page)
        b.no_alert()
        equal(b.card_titles(), ['%s Smith = %s Smith' % (HOSTILE_NAME, HOSTILE_NAME)], 'the card')
        equal(b.js('return [document.querySelectorAll("img").length, document.querySelectorAll("i").length,'
                   ' document.scripts.length, document.querySelectorAll("[onerror], [onload]").length]'),
              [0, 0, 2, 0], 'images, italics, scripts and handlers on the page')
        equal([e.get_attribute('textContent') for e in b.all('#databases li')],
              [files[0] + ': 2 persons, 1 family', files[1] + ': 1 person, 0 families'],
              'the files at the top')
        card = b.find('article.card')
        born = [e.get_attribute('textContent') for e in card.find_elements(By.CSS_SELECTOR, 'dd')]
        check('b. 1850, ' + HOSTILE_PLACE in born, 'the place as text: %r' % born)
        check('father <svg onload=alert(3)> Smith I2+ database 1 adds'
              in [e.get_attribute('textContent') for e in card.find_elements(By.CSS_SELECTOR, '.rel')],
              'the father in the diagram')
        b.focus_card(0)
        b.press('s')
        equal(b.export(),
              b'decision,file1,xref1,file2,xref2,note\r\n'
              b'same,"tree ""one"", <i>x.ged","\'@I1@","\'=cmd|\' two.ged","\'@I1@",\r\n',
              'the export with the files\' names')
        b.no_alert()


CASES = {f.__name__: f for f in [demo_pairs_and_summary, demo_search, demo_decisions, hostile]}


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument('case', choices=sorted(CASES))
    parser.add_argument('--demo', required=True)
    parser.add_argument('--workspace', required=True)
    parser.add_argument('--scratch', required=True)
    parser.add_argument('--artefacts', required=True)
    args = parser.parse_args()
    os.makedirs(args.scratch, exist_ok=True)
    args.scratch = tempfile.mkdtemp(prefix=args.case + '.', dir=args.scratch)
    try:
        CASES[args.case](args)
    except Failure as e:
        print('FAILED: %s: %s' % (args.case, e))
        return 1
    shutil.rmtree(args.scratch, ignore_errors=True)
    print('passed: ' + args.case)
    return 0


if __name__ == '__main__':
    sys.exit(main())
