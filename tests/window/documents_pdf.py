#!/usr/bin/env python3
"""Writes a small PDF to standard output as Base64: N pages, each showing "Pagina N"
in large Helvetica, so a viewer that draws it leaves dark ink on every page.

    documents_pdf.py [pages]
"""
import base64
import sys

pages = int(sys.argv[1]) if len(sys.argv) > 1 else 5
objects = ["<< /Type /Catalog /Pages 2 0 R >>", None, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"]
kids = []
for n in range(1, pages + 1):
    content = ("BT /F1 64 Tf 60 700 Td (Pagina %d) Tj ET" % n).encode()
    objects.append("<< /Length %d >>\nstream\n%s\nendstream" % (len(content), content.decode()))
    objects.append("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Resources << /Font << /F1 3 0 R >> >> "
                   "/Contents %d 0 R >>" % len(objects))
    kids.append(len(objects))
objects[1] = "<< /Type /Pages /Kids [%s] /Count %d >>" % (" ".join("%d 0 R" % k for k in kids), len(kids))
out = b"%PDF-1.4\n"
offsets = []
for i, obj in enumerate(objects, start=1):
    offsets.append(len(out))
    out += b"%d 0 obj\n%s\nendobj\n" % (i, obj.encode())
xref = len(out)
out += b"xref\n0 %d\n0000000000 65535 f \n" % (len(objects) + 1)
out += b"".join(b"%010d 00000 n \n" % o for o in offsets)
out += b"trailer\n<< /Size %d /Root 1 0 R >>\nstartxref\n%d\n%%%%EOF\n" % (len(objects) + 1, xref)
sys.stdout.write(base64.b64encode(out).decode())
