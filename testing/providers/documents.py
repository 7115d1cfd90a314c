"""The stand-in model reading a PDF, for provider_standin.py: it takes the text of
each page out of the file and answers the three document prompts of Vireta (a
reading, a one-off question, a proposal of prompt texts) in their JSON forms, every
fact quoting the page it came from. Python 3 standard library only.

Reading: page 1's first line is the title; its second line, when it holds commas,
the authors; the first four-digit year after 1800 on the first lines is the year and
the rest of that line the journal. Every other line of every page is a fact, its kind
told by its words (stains, objectives, what to exclude, counting rules, "<Name>
cells are/have/show …" for a cell category). A question finds the lines that share a
word of four letters or more with it. A proposal joins the facts it is sent."""

import json
import re
import zlib

KIND_WORDS = [
    ("exclusion", ("exclude", "excluded", "ignore", "debris", "excluir", "ignorar")),
    ("staining", ("stain", "stained", "dye", "trypan", "blue", "tinción", "azul")),
    ("imaging", ("objective", "magnification", "microscope", "µm", "objetivo")),
    ("quantitative", ("viability", "%", "density", "viabilidad")),
    ("sample", ("culture", "cell line", "hela", "cultivo")),
    ("rule", ("count", "counted", "contar")),
]
LABEL_LINE = re.compile(r"^([A-ZÁÉÍÓÚÑ][\wáéíóúñ-]{1,20}) cells (?:are|have|show)\b")
OBJECT = re.compile(rb"(?<![0-9])(\d+)\s+(\d+)\s+obj\b(.*?)endobj", re.S)


class NotAPdf(Exception):
    pass


def _objects(data):
    objects = {}
    for m in OBJECT.finditer(data):
        body = m.group(3)
        stream = None
        s = body.find(b"stream")
        if s >= 0:
            start = s + len(b"stream")
            start += 2 if body[start:start + 2] == b"\r\n" else 1
            end = body.rfind(b"endstream")
            stream = body[start:end].rstrip(b"\r\n")
            if b"/FlateDecode" in body[:s]:
                try:
                    stream = zlib.decompress(stream)
                except zlib.error:
                    stream = b""
            body = body[:s]
        objects[int(m.group(1))] = (body.decode("latin-1"), stream)
    return objects


def _refs(text, key):
    m = re.search(r"/%s\s*(\[[^\]]*\]|\d+\s+\d+\s+R)" % key, text)
    return [int(n) for n in re.findall(r"(\d+)\s+\d+\s+R", m.group(1))] if m else []


def _strings(content):
    """The shown texts of a content stream, one per text-showing operator."""
    out = []
    for m in re.finditer(rb"(\((?:\\.|[^\\)])*\)|<[0-9A-Fa-f\s]*>|\[(?:[^\]])*\])\s*(Tj|TJ|')", content):
        token = m.group(1)
        pieces = re.findall(rb"\((?:\\.|[^\\)])*\)|<[0-9A-Fa-f\s]*>", token) if token.startswith(b"[") else [token]
        text = ""
        for p in pieces:
            if p.startswith(b"<"):
                text += bytes.fromhex(re.sub(rb"\s", b"", p[1:-1]).decode()).decode("latin-1")
            else:
                text += re.sub(rb"\\(.)", rb"\1", p[1:-1]).decode("latin-1")
        out.append(text)
    return [t.strip() for t in out if t.strip()]


def pages(data):
    """The lines of text of each page, in page order."""
    if not data.startswith(b"%PDF"):
        raise NotAPdf()
    objects = _objects(data)
    roots = re.findall(rb"/Root\s+(\d+)\s+\d+\s+R", data)
    if not roots:
        raise NotAPdf()
    catalog = objects.get(int(roots[-1]), ("", None))[0]
    found = []

    def walk(num, depth=0):
        text = objects.get(num, ("", None))[0]
        if depth > 50:
            return
        if re.search(r"/Type\s*/Pages\b", text):
            for kid in _refs(text, "Kids"):
                walk(kid, depth + 1)
        elif re.search(r"/Type\s*/Page\b", text):
            lines = []
            for ref in _refs(text, "Contents"):
                lines += _strings(objects.get(ref, ("", b""))[1] or b"")
            found.append(lines)

    for ref in _refs(catalog, "Pages"):
        walk(ref)
    return found


def kind_of(line):
    low = line.lower()
    if LABEL_LINE.match(line):
        return "label"
    for kind, words in KIND_WORDS:
        if any(w in low for w in words):
            return kind
    return "other"


def item(line, page):
    kind = kind_of(line)
    words = line.split()
    entry = {"kind": kind, "title": " ".join(words[:5]), "text": line, "labelName": None,
             "evidence": [{"page": page, "quote": line[:200]}]}
    if kind == "label":
        entry["labelName"] = LABEL_LINE.match(line).group(1)
    return entry


def facts(all_pages):
    out = []
    for number, lines in enumerate(all_pages, start=1):
        for i, line in enumerate(lines):
            if number == 1 and i < 3:
                continue
            out.append(item(line, number))
    return out


def reading(all_pages):
    head = all_pages[0] if all_pages else []
    answer = {"title": head[0] if head else None, "authors": [], "year": None, "journal": None, "doi": None}
    if len(head) > 1 and "," in head[1]:
        answer["authors"] = [a.strip() for a in head[1].split(",") if a.strip()]
    for line in head[1:3]:
        m = re.search(r"\b(1[89]\d\d|20\d\d)\b", line)
        if m and "," not in line:
            answer["year"] = int(m.group(1))
            answer["journal"] = line.replace(m.group(1), "").strip(" ,.") or None
    for line in head:
        m = re.search(r"\b(10\.\d{4,9}/\S+)", line)
        if m:
            answer["doi"] = m.group(1)
    items = facts(all_pages)
    answer["summary"] = "Lectura del documento: %d páginas, %d datos para el conteo." % (len(all_pages), len(items))
    answer["items"] = items
    return answer


QUESTION = re.compile(r"únicamente lo que responde a este pedido: «(.*)»\.")


def words(text):
    return {w for w in re.findall(r"[\wáéíóúñ]+", text.lower()) if len(w) >= 4}


def query(all_pages, question):
    wanted = words(question)
    found = [f for f in facts(all_pages) if wanted & words(f["text"])]
    return {"notFound": not found, "items": found}


ITEM_LINE = re.compile(r"^\[(?P<cite>[^\]]*)\] \((?P<kind>[^)·]*?)(?: · (?P<label>[^)]*))?\) (?P<title>[^:]*): (?P<text>.*)$")
RULE_KINDS = ("Categorías de células", "Reglas de conteo", "Qué excluir")


def proposal(prompt):
    lines = prompt.split("\n")
    start = lines.index("Datos de la bibliografía (cada uno con su fuente entre corchetes):") + 1
    about, rules, labels = [], [], []
    for line in lines[start:]:
        if not line.strip():
            break
        m = ITEM_LINE.match(line)
        if not m:
            continue
        sentence = "%s [%s]" % (m.group("text"), m.group("cite"))
        (rules if m.group("kind").strip() in RULE_KINDS else about).append(sentence)
        if m.group("label"):
            labels.append({"name": m.group("label").strip(), "description": sentence})
    return {"about": " ".join(about), "rules": "\n".join("- " + r for r in rules), "labels": labels, "newLabels": []}


def is_proposal(prompt):
    return "Datos de la bibliografía (cada uno con su fuente entre corchetes):" in prompt


def answer(pdf, prompt):
    """The answer text to a document prompt; pdf is None for a proposal."""
    if pdf is None:
        return json.dumps(proposal(prompt), ensure_ascii=False)
    try:
        all_pages = pages(pdf)
    except NotAPdf:
        return json.dumps({"title": None, "summary": "El archivo no se pudo leer como PDF.", "items": []}, ensure_ascii=False)
    m = QUESTION.search(prompt)
    result = query(all_pages, m.group(1)) if m else reading(all_pages)
    return json.dumps(result, ensure_ascii=False)
