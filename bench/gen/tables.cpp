// Name, place and variant tables for gedgen. The names are common ones of
// each origin around 1700-1950; some carry diacritics so that trees exercise
// UTF-8 and the matching of names written with and without them.

#include "tables.h"

#include <cstring>

namespace gen {

// Towns, grouped by origin; the index into this table is a Place's town.
static const Town kTowns[] = {
    // English (0..11)
    {"Kendal", "Westmorland", "England"}, {"Appleby", "Westmorland", "England"},
    {"Penrith", "Cumberland", "England"}, {"Keswick", "Cumberland", "England"},
    {"Lancaster", "Lancashire", "England"}, {"Preston", "Lancashire", "England"},
    {"Whitby", "Yorkshire", "England"}, {"Richmond", "Yorkshire", "England"},
    {"Ludlow", "Shropshire", "England"}, {"Bridgnorth", "Shropshire", "England"},
    {"Truro", "Cornwall", "England"}, {"Bodmin", "Cornwall", "England"},
    // German (12..23)
    {"Heilbronn", "Württemberg", "Germany"}, {"Tübingen", "Württemberg", "Germany"},
    {"Göppingen", "Württemberg", "Germany"}, {"Fulda", "Hessen", "Germany"},
    {"Marburg", "Hessen", "Germany"}, {"Gießen", "Hessen", "Germany"},
    {"Münster", "Westfalen", "Germany"}, {"Lübeck", "Schleswig-Holstein", "Germany"},
    {"Bamberg", "Bayern", "Germany"}, {"Würzburg", "Bayern", "Germany"},
    {"Celle", "Hannover", "Germany"}, {"Lüneburg", "Hannover", "Germany"},
    // Scandinavian (24..33)
    {"Bergen", "Hordaland", "Norway"}, {"Voss", "Hordaland", "Norway"},
    {"Tønsberg", "Vestfold", "Norway"}, {"Larvik", "Vestfold", "Norway"},
    {"Växjö", "Kronoberg", "Sweden"}, {"Ljungby", "Kronoberg", "Sweden"},
    {"Örebro", "Närke", "Sweden"}, {"Falun", "Dalarna", "Sweden"},
    {"Ribe", "Jylland", "Denmark"}, {"Århus", "Jylland", "Denmark"},
    // French (34..43)
    {"Besançon", "Doubs", "France"}, {"Pontarlier", "Doubs", "France"},
    {"Épinal", "Vosges", "France"}, {"Remiremont", "Vosges", "France"},
    {"Nîmes", "Gard", "France"}, {"Alès", "Gard", "France"},
    {"Quimper", "Finistère", "France"}, {"Brest", "Finistère", "France"},
    {"Rouen", "Seine-Maritime", "France"}, {"Dieppe", "Seine-Maritime", "France"},
    // Dutch (44..51)
    {"Leeuwarden", "Friesland", "Netherlands"}, {"Sneek", "Friesland", "Netherlands"},
    {"Zwolle", "Overijssel", "Netherlands"}, {"Deventer", "Overijssel", "Netherlands"},
    {"Middelburg", "Zeeland", "Netherlands"}, {"Goes", "Zeeland", "Netherlands"},
    {"Tilburg", "Noord-Brabant", "Netherlands"}, {"Breda", "Noord-Brabant", "Netherlands"},
    // Slavic (52..61)
    {"Kraków", "Małopolska", "Poland"}, {"Tarnów", "Małopolska", "Poland"},
    {"Poznań", "Wielkopolska", "Poland"}, {"Gniezno", "Wielkopolska", "Poland"},
    {"Brno", "Morava", "Czech Republic"}, {"Olomouc", "Morava", "Czech Republic"},
    {"Plzeň", "Čechy", "Czech Republic"}, {"Tábor", "Čechy", "Czech Republic"},
    {"Košice", "Košický kraj", "Slovakia"}, {"Prešov", "Prešovský kraj", "Slovakia"},
    // Southern (62..71)
    {"Cuenca", "Castilla-La Mancha", "Spain"}, {"Ávila", "Castilla y León", "Spain"},
    {"León", "Castilla y León", "Spain"}, {"Cáceres", "Extremadura", "Spain"},
    {"Bergamo", "Lombardia", "Italy"}, {"Como", "Lombardia", "Italy"},
    {"Lucca", "Toscana", "Italy"}, {"Forlì", "Emilia-Romagna", "Italy"},
    {"Braga", "Minho", "Portugal"}, {"Évora", "Alentejo", "Portugal"},
};
// The compiler derives the count from the array, 72 towns at present, so the bounds test in town()
// follows the table by itself. The ranges handed to town_range() in make_origins() are literals
// and do not follow: a town inserted into the English block would shift all later blocks by one,
// and their ranges would have to be edited by hand.
static constexpr int32_t kTownCount = static_cast<int32_t>(sizeof kTowns / sizeof kTowns[0]);

// Lists the indexes from first to last with both ends included, so town_range(24, 33) gives the
// ten indexes 24, 25 up to 33. When first is greater than last the loop never runs and the list is
// empty.
static std::vector<int32_t> town_range(int32_t first, int32_t last) {
    std::vector<int32_t> v;
    for (int32_t i = first; i <= last; ++i) v.push_back(i);
    return v;
}

// Builds the seven origins in a fixed order, English at index 0 to Southern at index 6. Each
// braced row fills an Origin by position: label, male names, female names, surnames, town indexes,
// feminine surnames. The three name lists before the towns have the same type, so swapping two of
// them would still compile. Inserting or reordering entries changes what an index already drawn
// refers to.
static std::vector<Origin> make_origins() {
    std::vector<Origin> o;
    // The trailing empty list means that women bear the surnames as they stand. Spelling matters
    // here: Smith or Reid gets a variant because the identical text heads a row in
    // variant_groups(), while a name that heads no row, such as Walker, keeps its spelling in that
    // step.
    o.push_back({"English",
        {"John", "William", "Thomas", "James", "George", "Robert", "Richard", "Henry", "Edward",
         "Joseph", "Samuel", "Charles", "Francis", "Matthew", "Daniel", "Benjamin", "Isaac",
         "Christopher", "Nicholas", "Peter", "Stephen", "Walter", "Arthur", "Albert", "Alfred",
         "Frederick", "Harold", "Ernest", "Jonathan", "Michael", "Anthony", "Andrew"},
        {"Mary", "Elizabeth", "Ann", "Sarah", "Margaret", "Jane", "Catherine", "Hannah",
         "Alice", "Martha", "Susan", "Frances", "Ellen", "Emily", "Emma", "Agnes", "Isabel",
         "Dorothy", "Rebecca", "Rachel", "Ruth", "Eleanor", "Charlotte", "Harriet", "Lucy",
         "Florence", "Edith", "Ada", "Beatrice", "Grace", "Rose", "Winifred"},
        {"Smith", "Taylor", "Brown", "Wilson", "Robinson", "Wright", "Walker", "Thompson",
         "Atkinson", "Harrison", "Dixon", "Nicholson", "Bell", "Graham", "Hodgson", "Jackson",
         "Fisher", "Thwaite", "Gibson", "Armstrong", "Crosby", "Fletcher", "Garnett", "Holme",
         "Airey", "Braithwaite", "Cookson", "Dobson", "Hayton", "Ireland", "Lowther", "Mounsey",
         "Noble", "Pattinson", "Richardson", "Stephenson", "Tyson", "Wilkinson", "Allonby",
         "Birkett", "Clarke", "Philips", "Reid", "Grey", "Carter", "Cooper"},
        town_range(0, 11), {}});
    // Some surnames here are spelling variants of each other, such as Maier and Meyer, Schmidt and
    // Schmitt, or Hoffmann and Hofmann. A respelled name in one tree can therefore equal the true
    // name of an unrelated person, so equal surnames do not prove a match.
    o.push_back({"German",
        {"Johann", "Georg", "Friedrich", "Wilhelm", "Heinrich", "Karl", "Jakob", "Michael",
         "Christian", "Gottlieb", "Andreas", "Martin", "Konrad", "Matthäus", "Ludwig", "Philipp",
         "Adam", "Caspar", "Balthasar", "Joseph", "Franz", "Ernst", "Hermann", "Otto", "Jürgen",
         "Sebastian", "Valentin", "Lorenz", "Nikolaus", "Peter", "Bernhard", "Anton"},
        {"Anna", "Maria", "Catharina", "Margaretha", "Elisabeth", "Barbara", "Magdalena",
         "Christina", "Dorothea", "Sophia", "Regina", "Ursula", "Agatha", "Rosina", "Friederike",
         "Wilhelmine", "Luise", "Karoline", "Johanna", "Juliane", "Theresia", "Apollonia",
         "Walburga", "Kunigunde", "Gertrud", "Hedwig", "Brigitte", "Käthe", "Helene", "Martha",
         "Sibylla", "Eva"},
        {"Müller", "Schmidt", "Schneider", "Fischer", "Weber", "Meyer", "Wagner", "Becker",
         "Schulz", "Hoffmann", "Schäfer", "Koch", "Bauer", "Richter", "Klein", "Wolf", "Schröder",
         "Neumann", "Schwarz", "Zimmermann", "Braun", "Krüger", "Hofmann", "Hartmann", "Lange",
         "Schmitt", "Werner", "Krause", "Köhler", "Lehmann", "Maier", "Huber", "Kaiser", "Fuchs",
         "Peters", "Lang", "Scholz", "Möller", "Weiß", "Jung", "Hahn", "Vogel", "Friedrich",
         "Keller", "Günther", "Frank"},
        town_range(12, 23), {}});
    // The letters å and ø give these names two folded forms in drop_diacritics(): Åse becomes Ase
    // or Aase, and Jørgen becomes Jorgen or Joergen. Kerstin may also be respelled Kirsten, which
    // is a given name of its own in this list.
    o.push_back({"Scandinavian",
        {"Ole", "Lars", "Nils", "Hans", "Anders", "Erik", "Per", "Olof", "Johan", "Karl",
         "Gustaf", "Sven", "Knut", "Bjørn", "Jens", "Søren", "Peder", "Halvor", "Torsten",
         "Magnus", "Axel", "Einar", "Håkon", "Ivar", "Rasmus", "Mikkel", "Jørgen", "Åke"},
        {"Anna", "Maria", "Kari", "Ingrid", "Karin", "Brita", "Kerstin", "Sigrid", "Marit",
         "Astrid", "Ragnhild", "Gunhild", "Ingeborg", "Helga", "Elin", "Stina", "Signe",
         "Åse", "Birgitta", "Märta", "Gudrun", "Solveig", "Dagny", "Kirsten", "Mette", "Else"},
        {"Hansen", "Johansen", "Olsen", "Larsen", "Andersen", "Pedersen", "Nilsen", "Kristiansen",
         "Jensen", "Karlsen", "Johansson", "Andersson", "Karlsson", "Nilsson", "Eriksson",
         "Larsson", "Olsson", "Persson", "Svensson", "Gustafsson", "Pettersson", "Jönsson",
         "Sørensen", "Rasmussen", "Jørgensen", "Madsen", "Kristensen", "Lindqvist", "Bergström",
         "Sjöberg", "Åberg", "Lund", "Dahl", "Haugen", "Bakke", "Strand", "Berg", "Holm"},
        town_range(24, 33), {}});
    // Jean-Baptiste is one entry and so one given name. When noisy_indi() drops the middle names
    // it keeps the whole first entry, and the hyphenated name is not split.
    o.push_back({"French",
        {"Jean", "Pierre", "Jacques", "Louis", "François", "Joseph", "Antoine", "Nicolas",
         "Claude", "Étienne", "Michel", "Charles", "Jean-Baptiste", "Guillaume", "André",
         "Philippe", "Henri", "Denis", "Laurent", "Mathieu", "Honoré", "Benoît", "Gabriel",
         "Augustin", "Théodore", "Félix", "René", "Sébastien"},
        {"Marie", "Jeanne", "Anne", "Catherine", "Marguerite", "Françoise", "Madeleine",
         "Louise", "Élisabeth", "Claudine", "Thérèse", "Geneviève", "Jacqueline", "Nicole",
         "Hélène", "Agathe", "Cécile", "Joséphine", "Victoire", "Rosalie", "Adélaïde",
         "Eugénie", "Julie", "Pauline", "Sophie", "Céleste"},
        {"Martin", "Bernard", "Dubois", "Thomas", "Robert", "Richard", "Petit", "Durand",
         "Leroy", "Moreau", "Simon", "Laurent", "Lefèvre", "Michel", "Garcin", "David",
         "Bertrand", "Roux", "Vincent", "Fournier", "Morel", "Girard", "André", "Mercier",
         "Dupont", "Lambert", "Bonnet", "François", "Boyer", "Chevalier", "Faure", "Gauthier",
         "Perrin", "Guérin", "Mathieu", "Clément", "Rousseau", "Brûlé", "Barbier", "Noël"},
        town_range(34, 43), {}});
    // Surname prefixes belong to the entry, blanks included. The lookup in spelling_variants()
    // therefore needs the full text "de Jong", and typo() skips a letter that follows a blank, so
    // the J of Jong stays intact.
    o.push_back({"Dutch",
        {"Jan", "Pieter", "Cornelis", "Hendrik", "Willem", "Johannes", "Jacob", "Dirk",
         "Gerrit", "Klaas", "Teunis", "Adriaan", "Arie", "Hendrikus", "Maarten", "Sjoerd",
         "Wouter", "Bartholomeus", "Lambertus", "Gijsbert", "Evert", "Harmen"},
        {"Maria", "Johanna", "Cornelia", "Anna", "Geertruida", "Hendrika", "Adriana",
         "Jacoba", "Wilhelmina", "Elisabeth", "Neeltje", "Grietje", "Trijntje", "Aaltje",
         "Antje", "Geertje", "Pietertje", "Willemina", "Dirkje", "Margaretha"},
        {"de Jong", "Jansen", "de Vries", "van den Berg", "van Dijk", "Bakker", "Janssen",
         "Visser", "Smit", "Meijer", "de Boer", "Mulder", "de Groot", "Bos", "Vos", "Peters",
         "Hendriks", "van Leeuwen", "Dekker", "Brouwer", "de Wit", "Dijkstra", "Smits",
         "de Graaf", "van der Meer", "van der Linden", "Kok", "Jacobs", "de Haan", "Vermeulen",
         "Schouten", "Willems", "Hoekstra", "van Beek", "Postma", "Huisman"},
        town_range(44, 51), {}});
    // This is the one origin with a filled list of feminine surnames. Both lists hold 40 entries
    // and are matched by position: Kowalski and Kowalska are both at index 1, Novák and Nováková
    // both at index 20. Names that do not change, such as Nowak or Mazur, must be repeated to keep
    // the positions aligned. An entry added to one list needs its partner at the same place in the
    // other.
    o.push_back({"Slavic",
        {"Jan", "Józef", "Stanisław", "Andrzej", "Wojciech", "Tomasz", "Franciszek", "Antoni",
         "Jakub", "Łukasz", "Mikołaj", "Kazimierz", "Václav", "Jiří", "František", "Josef",
         "Karel", "Miroslav", "Ondřej", "Matěj", "Štěpán", "Tomáš", "Ján", "Ladislav"},
        {"Maria", "Anna", "Katarzyna", "Agnieszka", "Zofia", "Jadwiga", "Małgorzata", "Helena",
         "Barbara", "Franciszka", "Marianna", "Rozalia", "Marie", "Anežka", "Božena", "Ludmila",
         "Kateřina", "Terezie", "Františka", "Alžběta", "Zuzana", "Veronika"},
        {"Nowak", "Kowalski", "Wiśniewski", "Wójcik", "Kowalczyk", "Kamiński", "Lewandowski",
         "Zieliński", "Szymański", "Woźniak", "Dąbrowski", "Kozłowski", "Jankowski", "Mazur",
         "Krawczyk", "Piotrowski", "Grabowski", "Nowakowski", "Pawłowski", "Michalski",
         "Novák", "Svoboda", "Novotný", "Dvořák", "Černý", "Procházka", "Kučera", "Veselý",
         "Horák", "Němec", "Pokorný", "Marek", "Pospíšil", "Hájek", "Král", "Jelínek",
         "Růžička", "Beneš", "Fiala", "Sedláček"},
        town_range(52, 61),
        {"Nowak", "Kowalska", "Wiśniewska", "Wójcik", "Kowalczyk", "Kamińska", "Lewandowska",
         "Zielińska", "Szymańska", "Woźniak", "Dąbrowska", "Kozłowska", "Jankowska", "Mazur",
         "Krawczyk", "Piotrowska", "Grabowska", "Nowakowska", "Pawłowska", "Michalska",
         "Nováková", "Svobodová", "Novotná", "Dvořáková", "Černá", "Procházková", "Kučerová",
         "Veselá", "Horáková", "Němcová", "Pokorná", "Marková", "Pospíšilová", "Hájková",
         "Králová", "Jelínková", "Růžičková", "Benešová", "Fialová", "Sedláčková"}});
    // Spanish, Italian and Portuguese names share these lists, and the towns cover all three
    // countries. Nothing in the row ties a name to a country, so the table itself allows Giovanni
    // together with a town in Portugal.
    o.push_back({"Southern",
        {"José", "Juan", "Francisco", "Antonio", "Manuel", "Pedro", "Miguel", "Luis", "Diego",
         "Andrés", "Tomás", "Ramón", "Giovanni", "Giuseppe", "Antonio", "Francesco", "Luigi",
         "Pietro", "Carlo", "Angelo", "Domenico", "Giacomo", "João", "Joaquim", "Sebastião"},
        {"María", "Josefa", "Ana", "Isabel", "Juana", "Francisca", "Teresa", "Manuela",
         "Rosa", "Dolores", "Inés", "Pilar", "Maria", "Giuseppina", "Caterina", "Lucia",
         "Angela", "Francesca", "Margherita", "Teresa", "Conceição", "Antónia", "Joana"},
        {"García", "Fernández", "González", "Rodríguez", "López", "Martínez", "Sánchez",
         "Pérez", "Gómez", "Martín", "Jiménez", "Ruiz", "Hernández", "Díaz", "Moreno", "Muñoz",
         "Álvarez", "Romero", "Navarro", "Rossi", "Russo", "Ferrari", "Esposito", "Bianchi",
         "Romano", "Colombo", "Ricci", "Marino", "Greco", "Bruno", "Gallo", "Conti", "Costa",
         "Silva", "Santos", "Ferreira", "Pereira", "Oliveira", "Gonçalves", "Magalhães"},
        town_range(62, 71), {}});
    return o;
}

const std::vector<Origin>& origins() {
    // Built on the first call and kept until the program ends, so references into the table and
    // the name pointers stay valid and later calls cost no rebuilding.
    static const std::vector<Origin> table = make_origins();
    return table;
}

// An index outside the table gives town 0, Kendal, instead of reading past the array. A negative
// index means "no place" to the writers, so they must test for it before calling: format_place()
// returns an empty text for it, whereas town(-1) would yield a real town.
const Town& town(int32_t index) {
    return kTowns[index >= 0 && index < kTownCount ? index : 0];
}

// Spelling-variant groups: every member of a group is the same name as
// another clerk or researcher would write it.
static const std::vector<std::vector<const char*>>& variant_groups() {
    // The first member of a row is its lookup key and the rest are what may be written instead.
    // Smith leads to Smyth or Smithe, but Smyth leads nowhere because it heads no row. Where both
    // directions are wanted there are two rows, as for Jansen and Janssen. Keys must be unique,
    // since the lookup stops at the first row that matches, and no row may be empty, since its
    // first member is read unchecked.
    static const std::vector<std::vector<const char*>> groups = {
        {"Catharina", "Katharina", "Catarina", "Katherina"},
        {"Catherine", "Katherine", "Catharine", "Kathryn"},
        {"Margaretha", "Margarethe", "Margareta"},
        {"Elisabeth", "Elisabetha", "Elizabeth"},
        {"Elizabeth", "Elisabeth", "Elisabath"},
        {"Christina", "Kristina", "Christine"},
        {"Christian", "Kristian"},
        {"Karl", "Carl"},
        {"Karoline", "Caroline", "Carolina"},
        {"Konrad", "Conrad"},
        {"Caspar", "Kaspar"},
        {"Nikolaus", "Nicolaus", "Niklaus"},
        {"Jakob", "Jacob"},
        {"Philipp", "Philip"},
        {"Sophia", "Sofia", "Sophie"},
        {"Isabel", "Isabella", "Isobel"},
        {"Ann", "Anne", "Anna"},
        {"Sarah", "Sara"},
        {"Hannah", "Hanna"},
        {"Ellen", "Ellin", "Helen"},
        {"Philips", "Phillips"},
        {"Stephen", "Steven"},
        {"Matthew", "Mathew"},
        {"Gustaf", "Gustav"},
        {"Olof", "Olov", "Olaf"},
        {"Brita", "Britta"},
        {"Kerstin", "Kirsten"},
        {"Johannes", "Johannis"},
        {"Hendrik", "Hendrick", "Henrick"},
        {"Cornelis", "Cornelius"},
        {"Jacoba", "Jakoba"},
        {"Geertruida", "Geertruyda"},
        {"Smith", "Smyth", "Smithe"},
        {"Taylor", "Tailor", "Tayler"},
        {"Thwaite", "Thwaites"},
        {"Clarke", "Clark"},
        {"Reid", "Reed", "Read"},
        {"Grey", "Gray"},
        {"Hodgson", "Hodgeson"},
        {"Braithwaite", "Brathwaite"},
        {"Nicholson", "Nicolson"},
        {"Stephenson", "Stevenson"},
        {"Meyer", "Meier", "Mayer", "Maier"},
        {"Maier", "Meyer", "Mayer", "Meier"},
        {"Schmidt", "Schmitt", "Schmid"},
        {"Schmitt", "Schmidt"},
        {"Hoffmann", "Hofmann", "Hoffman"},
        {"Hofmann", "Hoffmann"},
        {"Schäfer", "Schäffer", "Schaefer"},
        {"Weiß", "Weiss"},
        {"Fuchs", "Fux"},
        {"Koch", "Kooch"},
        {"Meijer", "Meyer"},
        {"Jansen", "Janssen"},
        {"Janssen", "Jansen"},
        {"Hendriks", "Hendrikx"},
        {"de Jong", "de Jongh"},
        {"Smit", "Smidt"},
        {"Olsen", "Olson"},
        {"Hansen", "Hanson"},
        {"Andersen", "Anderson"},
        {"Johansson", "Johanson"},
        {"Persson", "Pehrsson"},
        {"Pettersson", "Petersson"},
        {"Lefèvre", "Lefebvre", "Lefèbvre"},
        {"Dubois", "Dubos"},
        {"Nowak", "Nowack"},
        {"Novák", "Nowak"},
        {"Dvořák", "Dworak"},
        {"Martínez", "Martines"},
        {"Pérez", "Peres"},
        {"Gonçalves", "Gonsalves"},
    };
    return groups;
}

// Searches the rows in order for one headed by the name and returns the other members. The views
// point at string literals and not at the argument, so noisy_indi() can overwrite the very string
// it passed in with one of the results.
std::vector<std::string_view> spelling_variants(std::string_view name) {
    std::vector<std::string_view> out;
    for (const auto& group : variant_groups()) {
        // Compares the text byte by byte, not the pointers. Case and diacritics count: Dvořák is
        // found and Dvorak is not, which is why noisy_indi() looks up variants before it drops
        // diacritics.
        if (name != group[0]) continue;
        // Starts at 1 to leave out the name itself, so a variant that is drawn differs from the
        // original spelling.
        for (size_t i = 1; i < group.size(); ++i) out.push_back(group[i]);
        break;
    }
    // Empty when no row matches. Callers must test for this before pick(), which draws an index
    // below the size and has nothing to return from an empty list. In noisy_indi() that test also
    // decides whether rng_chance() is called, so adding a row for a name can change the later
    // draws for persons who bear it.
    return out;
}

static const std::vector<std::vector<const char*>>& nickname_table() {
    // Laid out like the variant groups, with the formal name first and its nicknames after it. The
    // relation runs one way: William gives Bill or Will, and Bill gives nothing. A nickname may
    // belong to several names, as Hans does to Johann and Johannes, and it may also be another
    // person's formal name.
    static const std::vector<std::vector<const char*>> table = {
        {"William", "Bill", "Will"},      {"Robert", "Bob", "Rob"},
        {"Richard", "Dick"},              {"Elizabeth", "Betty", "Eliza", "Bess"},
        {"Margaret", "Peggy", "Maggie"},  {"Mary", "Polly", "Molly"},
        {"James", "Jim", "Jem"},          {"John", "Jack"},
        {"Thomas", "Tom"},                {"Edward", "Ned", "Ted"},
        {"Henry", "Harry", "Hal"},        {"Sarah", "Sally"},
        {"Catherine", "Kate", "Kitty"},   {"Frances", "Fanny"},
        {"Martha", "Patty"},              {"Dorothy", "Dolly"},
        {"Charles", "Charlie"},           {"Frederick", "Fred"},
        {"Alfred", "Alf"},                {"Albert", "Bert"},
        {"Harriet", "Hattie"},            {"Eleanor", "Nell"},
        {"Johann", "Hans"},               {"Johannes", "Hans"},
        {"Catharina", "Käthe", "Trina"},  {"Margaretha", "Gretchen", "Grete"},
        {"Elisabeth", "Lisbeth", "Else"}, {"Magdalena", "Lena"},
        {"Nikolaus", "Klaus"},            {"Friedrich", "Fritz"},
        {"Wilhelm", "Willi"},             {"Jakob", "Jockel"},
        {"Cornelis", "Kees"},             {"Johanna", "Jo"},
        {"Józef", "Józek"},               {"Josef", "Pepa"},
        {"Francisco", "Paco"},            {"José", "Pepe"},
        {"Giuseppe", "Beppe"},
    };
    return table;
}

// Works like spelling_variants() on the other table. noisy_indi() calls it after a variant may
// have replaced the first given name, so the result depends on that step: Elizabeth respelled
// Elisabeth gets Lisbeth or Else instead of Betty, and Catharina respelled Katharina finds no row
// and keeps that form.
std::vector<std::string_view> nicknames(std::string_view name) {
    std::vector<std::string_view> out;
    for (const auto& row : nickname_table()) {
        if (name != row[0]) continue;
        for (size_t i = 1; i < row.size(); ++i) out.push_back(row[i]);
        // Stops at the first matching row, so nicknames for one name must all stand in a single
        // row.
        break;
    }
    return out;
}

// UTF-8 letters with diacritics and their plain and transcribed forms.
struct Fold {
    // Must not be empty: an empty text would match at each position without moving forward, and
    // the loop in drop_diacritics() would not end.
    const char* from;
    const char* plain;
    // Differs from the plain form just for ä, ö, ü, ø, å and their capitals. The others, ß and æ
    // among them, fold the same way in both modes.
    const char* transcribed;
};
// No entry is the beginning of another, so their order does not affect the result. A capital
// transcribes to a capital and a small letter, Ö to Oe, which suits the start of a name but not a
// word written all in capitals.
static const Fold kFolds[] = {
    {"ä", "a", "ae"}, {"ö", "o", "oe"}, {"ü", "u", "ue"}, {"Ä", "A", "Ae"}, {"Ö", "O", "Oe"},
    {"Ü", "U", "Ue"}, {"ß", "ss", "ss"}, {"ø", "o", "oe"}, {"Ø", "O", "Oe"}, {"å", "a", "aa"},
    {"Å", "A", "Aa"}, {"æ", "ae", "ae"}, {"é", "e", "e"}, {"è", "e", "e"}, {"ê", "e", "e"},
    {"ë", "e", "e"}, {"É", "E", "E"}, {"à", "a", "a"}, {"â", "a", "a"}, {"î", "i", "i"},
    {"ï", "i", "i"}, {"ô", "o", "o"}, {"û", "u", "u"}, {"ç", "c", "c"}, {"í", "i", "i"},
    {"ó", "o", "o"}, {"ú", "u", "u"}, {"á", "a", "a"}, {"Á", "A", "A"}, {"ñ", "n", "n"},
    {"ã", "a", "a"}, {"ł", "l", "l"}, {"Ł", "L", "L"}, {"ś", "s", "s"}, {"ń", "n", "n"},
    {"ą", "a", "a"}, {"ę", "e", "e"}, {"ź", "z", "z"}, {"ż", "z", "z"}, {"ć", "c", "c"},
    {"ř", "r", "r"}, {"ě", "e", "e"}, {"š", "s", "s"}, {"Š", "S", "S"}, {"č", "c", "c"},
    {"Č", "C", "C"}, {"ž", "z", "z"}, {"ý", "y", "y"}, {"ů", "u", "u"}, {"ò", "o", "o"},
};

// Walks the name from left to right and at each position tries all folds before copying a byte.
// Müller copies M, replaces the two bytes of ü by u or ue, then copies the rest, giving Muller or
// Mueller. The result can be longer or shorter than the input, and an empty name gives an empty
// string.
std::string drop_diacritics(std::string_view name, bool transcribe) {
    std::string out;
    // The step is left out of the loop header because it varies: the length of the matched letter
    // after a fold, one byte otherwise.
    for (size_t i = 0; i < name.size();) {
        bool folded = false;
        for (const Fold& f : kFolds) {
            size_t n = std::strlen(f.from);
            // Near the end of the name substr() returns the bytes that are left, so a short
            // remainder compares unequal and nothing is read past the end. A match cannot begin
            // inside another letter, because the first byte of a UTF-8 sequence never has the form
            // of a continuation byte.
            if (name.substr(i, n) == f.from) {
                out += transcribe ? f.transcribed : f.plain;
                i += n;
                folded = true;
                break;
            }
        }
        // ASCII letters, blanks and hyphens pass through here, and so does a letter that has no
        // entry. Such a letter is copied over several rounds, one byte each, and comes out
        // unchanged.
        if (!folded) out += name[i++];
    }
    return out;
}

struct CountryForms {
    // The lookup key, which must equal the country text in kTowns exactly. "Czech Republic" is
    // found, "Czechia" is not.
    const char* name;
    const char* abbreviation;
    // May equal the key, as for England, France and Portugal. A place rewritten with the native
    // country name then reads the same as the unchanged one.
    const char* native;
    const char* church;  ///< the parish church, for a place written in more detail
};
// Has a row for each of the 13 countries used in kTowns. A town in a new country needs a row here
// too, or its rewritten places fall back to general forms.
static const CountryForms kCountries[] = {
    {"England", "Eng.", "England", "St Mary's"},
    {"Germany", "Ger.", "Deutschland", "Stadtkirche"},
    {"Norway", "Nor.", "Norge", "Domkirken"},
    {"Sweden", "Swe.", "Sverige", "Stadskyrkan"},
    {"Denmark", "Den.", "Danmark", "Vor Frue Kirke"},
    {"France", "Fr.", "France", "Église Saint-Pierre"},
    {"Netherlands", "Neth.", "Nederland", "Grote Kerk"},
    {"Poland", "Pol.", "Polska", "Kościół Mariacki"},
    {"Czech Republic", "Cz.", "Česko", "Kostel svatého Jakuba"},
    {"Slovakia", "Slov.", "Slovensko", "Dóm svätej Alžbety"},
    {"Spain", "Sp.", "España", "Iglesia de Santa María"},
    {"Italy", "It.", "Italia", "Chiesa di San Michele"},
    {"Portugal", "Port.", "Portugal", "Igreja Matriz"},
};

// Used by rewritten_place() together with a shortened county: Lancaster becomes "Lancaster, Lanc.,
// Eng.".
const char* country_abbreviation(std::string_view country) {
    for (const auto& c : kCountries)
        if (country == c.name) return c.abbreviation;
    // For an unknown country the caller must supply a substitute before joining texts.
    // rewritten_place() uses the full country name.
    return nullptr;
}

// One church serves a whole country, so it stands before any of its towns: "Stadtkirche, Fulda,
// Hessen, Germany".
const char* country_church(std::string_view country) {
    for (const auto& c : kCountries)
        if (country == c.name) return c.church;
    // Here rewritten_place() falls back to "Parish church".
    return nullptr;
}

// Gives the last part of a place such as "Fulda, Hessen, Deutschland", where town and county stay
// as they are.
const char* country_native(std::string_view country) {
    for (const auto& c : kCountries)
        if (country == c.name) return c.native;
    return nullptr;
}

// Adjacent literals join into one note and a comma ends it, so a lost comma would merge two notes
// and lower note_count(). The texts exercise the long-text rules of note_lines(): a line break
// starts a CONT line, and a paragraph over 60 bytes continues on CONC lines. The innkeeper's note
// becomes one NOTE, one CONT and one CONC.
static const char* const kNotes[] = {
    "Farmer. Held the lease of the family holding after the death of a parent and is named in "
    "the tithe records of the parish for many years.",
    "Emigrated with two siblings; letters to the family survive.",
    "Innkeeper and carrier.\nThe inn stood at the corner of the market square until it burned "
    "down; the family then moved to the next village.",
    "Weaver.",
    "Served as churchwarden. The signature is in the vestry minutes of the parish, and a "
    "memorial stone stands in the churchyard beside that of the spouse.",
    "Schoolteacher in the village for over thirty years.\nRetired to live with a daughter.",
    "Worked at the lower mill.",
    "Named after a grandparent. The baptism entry gives the father's occupation as labourer.",
    "Blacksmith's family; the forge passed to the eldest son.\nSee also the census returns of "
    "the town.",
    "Lived all of a long life in the same house.",
    "Lost at sea according to family tradition; no burial record has been found, and the date "
    "of death is taken from a letter the ship's captain wrote to the family.",
    "Shoemaker and parish clerk.",
};

// An index out of range gives the first note. A person without a note carries -1, so indi_lines()
// tests for a negative value first; otherwise each such person would be written as the farmer.
const char* note_text(int32_t index) {
    int32_t n = note_count();
    return kNotes[index >= 0 && index < n ? index : 0];
}

// Valid indexes run from 0 to one less than this count. It follows the array, so a note appended
// at the end needs no other change here and leaves the existing indexes as they are.
int32_t note_count() { return static_cast<int32_t>(sizeof kNotes / sizeof kNotes[0]); }

}  // namespace gen
