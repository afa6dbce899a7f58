# Writes examples/ruth.ged (UTF-8, BOM, CR LF) and examples/daniel.ged (ANSEL, LF):
# two cousins' research of one fictional family. Run: python3 bench/gen/examples.py examples
import unicodedata, sys

L = "Lancashire, England"
CL = "Clitheroe, Lancashire, England"
MAN = "Manchester, Lancashire, England"
STO = "Stockport, Cheshire, England"
TUE = "Tübingen, Württemberg, Germany"
AMI = "Amiens, Somme, France"
AAR = "Århus, Jylland, Denmark"

persons = []
def P(key, sex, name, birt=None, deat=None, only=None, r=None, d=None, note=None):
    persons.append(dict(key=key, sex=sex, name=name, birt=birt, deat=deat, only=only,
                        r=r or {}, d=d or {}, note=note or {}))

# generation 1
P("thomas1", "M", "Thomas /Ashworth/", ("12 MAR 1832", CL), ("4 FEB 1901", CL),
  d={"deat": (None, CL)})
P("maryann", "F", "Mary Ann /Holden/", ("ABT 1834", "Whalley, Lancashire, England"), ("9 OCT 1899", CL),
  d={"birt": ("1834", "Whalley, Lancashire, England")})
P("jgeorg", "M", "Johann Georg /Brückner/", ("3 MAY 1829", TUE), ("17 NOV 1890", TUE),
  r={"name": "John George /Bruckner/", "birt": ("1829", "Tübingen, Germany"), "deat": ("1890", "Tübingen, Germany")})
P("katharina", "F", "Katharina /Müller/", ("21 JAN 1833", "Reutlingen, Württemberg, Germany"), ("1902", TUE),
  r={"name": "Catherine /Muller/", "birt": ("ABT 1833", "Reutlingen, Germany"), "deat": None})
# generation 2
P("william", "M", "William /Ashworth/", ("2 JUN 1856", CL), ("1921", CL))
P("elizabeth", "F", "Elizabeth /Ashworth/", ("30 SEP 1858", CL), ("MAR 1860", CL),
  d={"name": "Elisabeth /Ashworth/"})
P("james", "M", "James /Ashworth/", ("14 APR 1861", CL), ("8 DEC 1932", MAN),
  d={"birt": ("14 APR 1861", "Whalley, Lancashire, England")})
P("sarahann", "F", "Sarah Ann /Ashworth/", ("1864", CL), ("1930", "Burnley, Lancashire, England"), only="R")
P("john2", "M", "John /Ashworth/", ("17 JUL 1867", CL), ("1940", "Blackburn, Lancashire, England"), only="R")
P("friedrich", "M", "Friedrich /Brückner/", ("1858", TUE), ("1917", TUE), only="D")
P("annamaria", "F", "Anna Maria /Brückner/", ("9 AUG 1861", TUE), ("1938", MAN),
  r={"name": "Anna Maria /Bruckner/", "birt": ("9 AUG 1861", "Tübingen, Germany")})
P("wilhelm", "M", "Wilhelm /Brückner/", ("1864", TUE), None, only="D")
P("jane", "F", "Jane /Pickup/", ("1858", "Chatburn, Lancashire, England"), ("1929", CL), only="R")
P("robert", "M", "Robert /Ashworth/", ("1882", CL), ("1950", CL), only="R")
P("alice", "F", "Alice /Ashworth/", ("1884", CL), None, only="R")
P("hannah", "F", "Hannah /Duckworth/", ("1869", "Blackburn, Lancashire, England"), None, only="R")
P("edith2", "F", "Edith /Ashworth/", ("1890", "Blackburn, Lancashire, England"), None, only="R")
P("walter", "M", "Walter /Ashworth/", ("1893", "Blackburn, Lancashire, England"), ("1966", "Blackburn, Lancashire, England"), only="R")
P("richardp", "M", "Richard /Pollard/", ("1862", "Burnley, Lancashire, England"), ("1925", "Burnley, Lancashire, England"), only="R")
P("luise", "F", "Luise /Schäfer/", ("1862", "Rottenburg, Württemberg, Germany"), ("1931", TUE), only="D")
P("karl", "M", "Karl /Brückner/", ("4 OCT 1886", TUE), ("1944", "Stuttgart, Württemberg, Germany"), only="D")
P("dorothea", "F", "Dorothea /Brückner/", ("1889", TUE), None, only="D")
P("rosine", "F", "Rosine /Kübler/", ("1868", "Herrenberg, Württemberg, Germany"), None, only="D")
P("emil", "M", "Emil /Brückner/", ("1890", TUE), None, only="D")
P("martha", "F", "Martha /Brückner/", ("1893", TUE), ("1970", "Stuttgart, Württemberg, Germany"), only="D")
# generation 3
P("george", "M", "George /Ashworth/", ("5 JAN 1889", MAN), ("1960", MAN),
  d={"birt": ("5 JAN 1889", "Salford, Lancashire, England")})
P("frederick", "M", "Frederick /Ashworth/", ("1891", MAN), ("1 JUL 1916", "Somme, France"),
  d={"birt": ("ABT 1892", MAN), "deat": ("JUL 1916", "Somme, France")},
  note={"R": "Killed on the first day of the Somme.\nNamed on the war memorial at Clitheroe."})
P("margaret", "F", "Margaret /Ashworth/", ("1894", MAN), ("1979", MAN),
  d={"name": "Maggie /Ashworth/"})
P("ellen", "F", "Ellen /Ashworth/", ("1897", MAN), ("1898", MAN), only="R")
P("harold", "M", "Harold /Whitworth/", ("1892", "Oldham, Lancashire, England"), ("1958", MAN))
P("joanw", "F", "Joan /Whitworth/", ("1922", MAN), None, only="R")
P("helene", "F", "Hélène /Lefèvre/", ("14 FEB 1895", AMI), ("1971", MAN),
  r={"name": "Helen /Lefevre/", "birt": ("1895", "Amiens, France")})
P("benoit", "M", "Benoît /Lefèvre/", ("1866", AMI), ("1930", AMI), only="D")
P("francoise", "F", "Françoise /Girard/", ("1869", "Abbeville, Somme, France"), ("1941", AMI), only="D")
P("jerome", "M", "Jérôme /Lefèvre/", ("1898", AMI), ("1918", "Verdun, Meuse, France"), only="D")
P("rene", "M", "René /Lefèvre/", ("1901", AMI), None, only="D")
# generation 4
P("arthur", "M", "Arthur /Ashworth/", ("11 NOV 1919", MAN), ("3 MAR 1994", STO))
P("marguerite", "F", "Marguerite /Ashworth/", ("1922", MAN), ("2008", "Sale, Cheshire, England"),
  r={"name": "Margaret /Ashworth/"})
P("louis", "M", "Louis /Ashworth/", ("1925", MAN), ("1944", "Caen, Calvados, France"), only="D")
P("joan", "F", "Joan /Whitaker/", ("22 JUL 1921", STO), ("2011", STO))
P("albert", "M", "Albert /Whitaker/", ("1890", STO), ("1963", STO), only="R")
P("edithlowe", "F", "Edith /Lowe/", ("1893", "Macclesfield, Cheshire, England"), ("1975", STO), only="R")
P("jack", "M", "Jack /Barlow/", ("1920", "Sale, Cheshire, England"), ("1990", "Sale, Cheshire, England"))
P("christine", "F", "Christine /Barlow/", ("1948", "Sale, Cheshire, England"), None)
P("michaelb", "M", "Michael /Barlow/", ("1951", "Sale, Cheshire, England"), None, only="R")
# generation 5
P("peter", "M", "Peter /Ashworth/", ("6 MAY 1947", STO), None)
P("susan", "F", "Susan /Ashworth/", ("19 AUG 1950", STO), None,
  r={"name": "Susan Mary /Ashworth/"})
P("david", "M", "David /Ashworth/", ("1953", STO), None,
  d={"birt": ("ABT 1953", STO)})
P("linda", "F", "Linda /Marsh/", ("1949", "Leeds, Yorkshire, England"), None,
  d={"birt": None})
P("kenneth", "M", "Kenneth /Marsh/", ("1920", "Leeds, Yorkshire, England"), ("1988", "Leeds, Yorkshire, England"), only="R")
P("doreen", "F", "Doreen /Atkinson/", ("1923", "Wakefield, Yorkshire, England"), ("2002", "Leeds, Yorkshire, England"), only="R")
P("graham", "M", "Graham /Marsh/", ("1952", "Leeds, Yorkshire, England"), None, only="R")
P("karen", "F", "Karen /Holt/", ("1955", "Bolton, Lancashire, England"), None, only="R")
P("lars", "M", "Lars /Sørensen/", ("8 JUN 1948", AAR), None,
  r={"name": "Lars /Sorensen/", "birt": ("1948", "Denmark")})
P("jorgen", "M", "Jørgen /Sørensen/", ("1915", AAR), ("1990", AAR), only="D")
P("ase", "F", "Åse /Mikkelsen/", ("1918", "Ribe, Jylland, Denmark"), ("2004", AAR), only="D")
P("kirsten", "F", "Kirsten /Sørensen/", ("1951", AAR), None, only="D")
P("alfred", "M", "Alfred /Ashworth/", ("12 MAY 1899", MAN), ("1975", "Bury, Lancashire, England"),
  d={"birt": ("1899", MAN)})
P("florence", "F", "Florence /Kay/", ("1901", "Bury, Lancashire, England"), ("1980", "Bury, Lancashire, England"))
P("kathleen", "F", "Kathleen /Ashworth/", ("1926", "Bury, Lancashire, England"), None)
P("ronald", "M", "Ronald /Ashworth/", ("1929", "Bury, Lancashire, England"), ("2001", "Bury, Lancashire, England"), only="R")
P("stephen", "M", "Stephen /Hughes/", ("1946", "Altrincham, Cheshire, England"), None,
  d={"name": "Steven /Hughes/"})
P("mark", "M", "Mark /Hughes/", ("1972", "Altrincham, Cheshire, England"), None, only="D")
P("herbert", "M", "Herbert /Marsh/", ("1890", "Leeds, Yorkshire, England"), ("1961", "Leeds, Yorkshire, England"), only="R")
P("annie", "F", "Annie /Shaw/", ("1894", "Leeds, Yorkshire, England"), ("1970", "Leeds, Yorkshire, England"), only="R")
P("niels", "M", "Niels /Sørensen/", ("1885", AAR), ("1960", AAR), only="D")
P("karent", "F", "Karen /Thøgersen/", ("1889", "Randers, Jylland, Denmark"), ("1968", AAR), only="D")
P("hedwig", "F", "Hedwig /Röhm/", ("1890", "Stuttgart, Württemberg, Germany"), None, only="D")
P("jurgen", "M", "Jürgen /Brückner/", ("1920", "Stuttgart, Württemberg, Germany"), ("1943", "Stalingrad, Russia"), only="D")
P("henrik", "M", "Henrik /Jensen/", ("1950", "Odense, Fyn, Denmark"), None, only="D")
P("mette", "F", "Mette /Jensen/", ("1977", AAR), None, only="D")
# generation 6
P("ruth", "F", "Ruth /Ashworth/", ("3 FEB 1976", STO), None,
  r={"name": "Ruth Elizabeth /Ashworth/"}, d={"birt": ("1976", STO)})
P("simon", "M", "Simon /Ashworth/", ("1979", STO), None)
P("daniel", "M", "Daniel /Sørensen/", ("2 OCT 1978", MAN), None,
  r={"name": "Daniel /Sorensen/", "birt": ("1978", MAN)}, d={"name": "Daniel Peter /Sørensen/"})
P("anna", "F", "Anna /Sørensen/", ("1981", MAN), None,
  r={"name": "Anna /Sorensen/", "birt": ("ABT 1981", MAN)},
  note={"D": "My sister. She keeps the family photographs, among them the portrait of Hélène Lefèvre taken in Amiens before her marriage."})
P("thomas3", "M", "Thomas /Ashworth/", ("1980", "Bolton, Lancashire, England"), None, only="R")
P("emma", "F", "Emma /Ashworth/", ("1983", "Bolton, Lancashire, England"), None, only="R")

P("andrew", "M", "Andrew /Fielding/", ("1974", "Macclesfield, Cheshire, England"), None, only="R")
P("sophie", "F", "Sophie /Fielding/", ("2005", STO), None, only="R")
P("jackf", "M", "Jack /Fielding/", ("2007", STO), None, only="R")
P("claire", "F", "Claire /Bennett/", ("1980", "Derby, Derbyshire, England"), None, only="R")
P("oliver", "M", "Oliver /Ashworth/", ("2008", "Derby, Derbyshire, England"), None, only="R")
P("camille", "F", "Camille /Roux/", ("1980", "Lyon, Rhône, France"), None, only="D")
P("emile", "M", "Émile /Sørensen/", ("2010", MAN), None, only="D")
P("noemie", "F", "Noémie /Sørensen/", ("2012", MAN), None, only="D")

families = []
def F(key, husb, wife, marr, children, only=None, r=None, d=None):
    families.append(dict(key=key, husb=husb, wife=wife, marr=marr, children=children, only=only, r=r or {}, d=d or {}))

F("f_thomas", "thomas1", "maryann", ("14 JUL 1855", CL), ["william", "elizabeth", "james", "sarahann", "john2"])
F("f_jgeorg", "jgeorg", "katharina", ("1857", TUE), ["friedrich", "annamaria", "wilhelm"],
  r={"marr": None})
F("f_william", "william", "jane", ("1881", CL), ["robert", "alice"], only="R")
F("f_john", "john2", "hannah", ("1889", "Blackburn, Lancashire, England"), ["edith2", "walter"], only="R")
F("f_sarah", "richardp", "sarahann", ("1885", "Burnley, Lancashire, England"), [], only="R")
F("f_friedrich", "friedrich", "luise", ("1885", TUE), ["karl", "dorothea"], only="D")
F("f_wilhelm", "wilhelm", "rosine", ("1889", "Herrenberg, Württemberg, Germany"), ["emil", "martha"], only="D")
F("f_james", "james", "annamaria", ("22 JUN 1888", MAN), ["george", "frederick", "margaret", "ellen", "alfred"],
  d={"marr": ("1888", MAN)})
F("f_margaret", "harold", "margaret", ("1920", MAN), ["joanw"])
F("f_lefevre", "benoit", "francoise", ("1893", AMI), ["helene", "jerome", "rene"], only="D")
F("f_george", "george", "helene", ("1917", AMI), ["arthur", "marguerite", "louis"])
F("f_whitaker", "albert", "edithlowe", ("1918", STO), ["joan"], only="R")
F("f_arthur", "arthur", "joan", ("15 SEP 1945", STO), ["peter", "susan", "david"])
F("f_barlow", "jack", "marguerite", ("1946", "Sale, Cheshire, England"), ["christine", "michaelb"])
F("f_marsh", "kenneth", "doreen", ("1947", "Leeds, Yorkshire, England"), ["linda", "graham"], only="R")
F("f_peter", "peter", "linda", ("1974", "Leeds, Yorkshire, England"), ["ruth", "simon"])
F("f_david", "david", "karen", ("1978", "Bolton, Lancashire, England"), ["thomas3", "emma"], only="R")
F("f_jorgen", "jorgen", "ase", ("1946", AAR), ["lars", "kirsten"], only="D")
F("f_susan", "lars", "susan", ("12 APR 1975", STO), ["daniel", "anna"],
  d={"marr": ("12 APR 1975", "Stockport, Cheshire, England")})

F("f_alfred", "alfred", "florence", ("1924", "Bury, Lancashire, England"), ["kathleen", "ronald"])
F("f_christine", "stephen", "christine", ("1970", "Sale, Cheshire, England"), ["mark"])
F("f_herbert", "herbert", "annie", ("1915", "Leeds, Yorkshire, England"), ["kenneth"], only="R")
F("f_niels", "niels", "karent", ("1912", AAR), ["jorgen"], only="D")
F("f_karl", "karl", "hedwig", ("1915", "Stuttgart, Württemberg, Germany"), ["jurgen"], only="D")
F("f_kirsten", "henrik", "kirsten", ("1975", AAR), ["mette"], only="D")
F("f_ruth", "andrew", "ruth", ("2003", STO), ["sophie", "jackf"], only="R")
F("f_simon", "simon", "claire", ("2006", "Derby, Derbyshire, England"), ["oliver"], only="R")
F("f_daniel", "daniel", "camille", ("2009", "Lyon, Rhône, France"), ["emile", "noemie"], only="D")

def present(x, tree):
    return x["only"] in (None, tree)

def field(x, tree, name):
    over = x["r"] if tree == "R" else x["d"]
    return over[name] if name in over else x[name]

def lines_for(tree, pxref, fxref, order):
    out = []
    by_p = {p["key"]: p for p in persons}
    fams_of = {}
    famc_of = {}
    fam_ok = {}
    for f in families:
        if not present(f, tree):
            continue
        members = [m for m in [f["husb"], f["wife"]] + f["children"] if m and present(by_p[m], tree)]
        fam_ok[f["key"]] = len(members) >= 2
        if not fam_ok[f["key"]]:
            continue
        for s in (f["husb"], f["wife"]):
            if present(by_p[s], tree):
                fams_of.setdefault(s, []).append(f["key"])
        for c in f["children"]:
            if present(by_p[c], tree):
                famc_of[c] = f["key"]
    def indi(p):
        L = ["0 %s INDI" % pxref[p["key"]], "1 NAME " + field(p, tree, "name")]
        if tree == "R":
            given, sur = field(p, tree, "name").split(" /")
            L += ["2 GIVN " + given, "2 SURN " + sur.rstrip("/")]
        L.append("1 SEX " + p["sex"])
        for tag, fname in (("BIRT", "birt"), ("DEAT", "deat")):
            ev = field(p, tree, fname)
            if ev is None:
                continue
            L.append("1 " + tag)
            if ev[0]:
                L.append("2 DATE " + ev[0])
            if ev[1]:
                L.append("2 PLAC " + ev[1])
        if p["key"] in famc_of:
            L.append("1 FAMC " + fxref[famc_of[p["key"]]])
        for f in fams_of.get(p["key"], []):
            L.append("1 FAMS " + fxref[f])
        n = p["note"].get(tree)
        if n:
            parts = n.split("\n")
            first = True
            for part in parts:
                pieces = []
                while len(part) > 60:
                    cut = 60
                    while part[cut] == " " or part[cut - 1] == " ":
                        cut += 1
                    pieces.append(part[:cut]); part = part[cut:]
                pieces.append(part)
                for i, piece in enumerate(pieces):
                    if first:
                        L.append("1 NOTE " + piece); first = False
                    elif i == 0:
                        L.append("2 CONT " + piece)
                    else:
                        L.append("2 CONC " + piece)
        return L
    def fam(f):
        L = ["0 %s FAM" % fxref[f["key"]]]
        for tag, s in (("HUSB", f["husb"]), ("WIFE", f["wife"])):
            if present(by_p[s], tree):
                L.append("1 %s %s" % (tag, pxref[s]))
        ev = field(f, tree, "marr")
        if ev is not None:
            L.append("1 MARR")
            if ev[0]:
                L.append("2 DATE " + ev[0])
            if ev[1]:
                L.append("2 PLAC " + ev[1])
        for c in f["children"]:
            if present(by_p[c], tree):
                L.append("1 CHIL " + pxref[c])
        return L
    body = []
    for kind, key in order:
        if kind == "I":
            body += indi(by_p[key])
        elif fam_ok.get(key):
            body += fam(next(f for f in families if f["key"] == key))
    return body

def head(tree):
    if tree == "R":
        return ["0 HEAD", "1 SOUR RUTHS_TREE", "2 NAME Ruth's family notebook", "2 VERS 3.2",
                "1 DATE 14 MAR 2024", "1 SUBM @SUB1@", "1 FILE ruth.ged", "1 GEDC", "2 VERS 5.5.1",
                "2 FORM LINEAGE-LINKED", "1 CHAR UTF-8", "0 @SUB1@ SUBM", "1 NAME Ruth Ashworth"]
    return ["0 HEAD", "1 SOUR DANIELS_TREE", "2 NAME Daniel's research", "2 VERS 1.4",
            "1 DATE 2 NOV 2023", "1 SUBM @U@", "1 FILE daniel.ged", "1 GEDC", "2 VERS 5.5.1",
            "2 FORM LINEAGE-LINKED", "1 CHAR ANSEL", "0 @U@ SUBM", "1 NAME Daniel Sørensen",
            "1 ADDR Aarhus, Denmark"]

# Ruth: persons in order of the list, then families; @I1@..., @F1@...
rp = [p for p in persons if present(p, "R")]
rx = {p["key"]: "@I%d@" % (i + 1) for i, p in enumerate(rp)}
rf = [f for f in families if present(f, "R")]
rfx = {f["key"]: "@F%d@" % (i + 1) for i, f in enumerate(rf)}
ruth = head("R") + lines_for("R", rx, rfx, [("I", p["key"]) for p in rp] + [("F", f["key"]) for f in rf]) + ["0 TRLR"]

# Daniel: newest generation first, each family after its husband; @P101@..., @FAM1@...
dp = [p for p in reversed(persons) if present(p, "D")]
dx = {p["key"]: "@P%d@" % (101 + i) for i, p in enumerate(dp)}
df = [f for f in reversed(families) if present(f, "D")]
dfx = {f["key"]: "@FAM%d@" % (i + 1) for i, f in enumerate(df)}
order = []
for p in dp:
    order.append(("I", p["key"]))
    for f in df:
        if f["husb"] == p["key"]:
            order.append(("F", f["key"]))
placed = {k for t, k in order if t == "F"}
order += [("F", f["key"]) for f in df if f["key"] not in placed]
daniel = head("D") + lines_for("D", dx, dfx, order) + ["0 TRLR"]

MARKS = {"\u0308": 0xE8, "\u0301": 0xE2, "\u0300": 0xE1, "\u0302": 0xE3, "\u0327": 0xF0,
         "\u030A": 0xEA, "\u0303": 0xE4, "\u030C": 0xE9}
SINGLE_BYTE = {"ø": 0xB2, "Ø": 0xA2}
def ansel(text):
    out = bytearray()
    pending = []
    for ch in text:
        if ch in SINGLE_BYTE:
            out.append(SINGLE_BYTE[ch]); continue
        dec = unicodedata.normalize("NFD", ch)
        base, marks = dec[0], dec[1:]
        for m in marks:
            out.append(MARKS[m])
        if ord(base) > 127:
            raise SystemExit("no ANSEL for %r" % ch)
        out.append(ord(base))
    return bytes(out)

with open(sys.argv[1] + "/ruth.ged", "wb") as f:
    f.write(b"\xef\xbb\xbf" + "".join(l + "\r\n" for l in ruth).encode("utf-8"))
with open(sys.argv[1] + "/daniel.ged", "wb") as f:
    f.write(b"".join(ansel(l) + b"\n" for l in daniel))
print("ruth", sum(1 for l in ruth if l.endswith(" INDI")), "daniel", sum(1 for l in daniel if l.endswith(" INDI")),
      "shared", sum(1 for p in persons if p["only"] is None))
