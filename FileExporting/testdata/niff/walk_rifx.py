# Reads a NIFF file (a big-endian RIFF form) to its end, independently of
# the program's writer, and prints one line per list and chunk:
#   "[type" / "]type" around each list, "form TYPE" for the form;
#   "clt  N sorted|unsorted" for the chunk length table;
#   "stbl OFFSET:TEXT ..." for the string table (texts with \x escapes);
#   "ID FIXED t<id>=<hex> ..." for any other chunk: its fixed fields as hex
#   (their length from the file's own chunk length table) and its tags.
# Any fault (a size beyond its parent, a missing or non-zero pad byte,
# bytes left over, a tag beyond its chunk) prints "ERROR ..." and exits 1.
import struct
import sys

data = open(sys.argv[1], 'rb').read()
lengths = {}
out = []


def fail(text):
    print('\n'.join(out))
    print('ERROR ' + text)
    sys.exit(1)


def tags_of(body, at):
    tags = []
    while at < len(body):
        if len(body) - at < 2:
            fail('tag header cut')
        tid, size = body[at], body[at + 1]
        at += 2
        if at + size > len(body):
            fail('tag %d runs past its chunk' % tid)
        tags.append('t%d=%s' % (tid, body[at:at + size].hex()))
        at += size
        if size & 1:
            if at >= len(body) or body[at] != 0:
                fail('tag %d pad byte' % tid)
            at += 1
    return tags


def chunk(cid, body):
    if cid == 'clt ':
        if len(body) % 8:
            fail('clt size')
        ids = []
        for i in range(0, len(body), 8):
            name = body[i:i + 4].decode('latin-1')
            lengths[name] = struct.unpack('>i', body[i + 4:i + 8])[0]
            ids.append(name)
        out.append('clt  %d %s' % (len(ids), 'sorted' if ids == sorted(ids) else 'unsorted'))
        return
    if cid == 'stbl':
        texts, at = [], 0
        while at < len(body):
            end = body.index(b'\0', at)
            texts.append('%d:%s' % (at, body[at:end].decode('latin-1').encode('unicode_escape').decode()))
            at = end + 1
        out.append('stbl ' + ' '.join(texts))
        return
    fixed = lengths.get(cid, -1)
    if fixed < 0 or fixed > len(body):
        fixed = len(body)
    out.append(' '.join([cid, body[:fixed].hex() or '-'] + tags_of(body, fixed)))


def walk(at, end):
    while at < end:
        if end - at < 8:
            fail('header cut at %d' % at)
        cid = data[at:at + 4].decode('latin-1')
        size = struct.unpack('>I', data[at + 4:at + 8])[0]
        body_at = at + 8
        if body_at + size > end:
            fail('%s at %d: size %d past its parent' % (cid, at, size))
        if cid == 'LIST':
            kind = data[body_at:body_at + 4].decode('latin-1')
            out.append('[' + kind)
            walk(body_at + 4, body_at + size)
            out.append(']' + kind)
        else:
            chunk(cid, data[body_at:body_at + size])
        at = body_at + size
        if size & 1:
            if at >= end or data[at] != 0:
                fail('%s: pad byte' % cid)
            at += 1


if len(data) < 12 or data[:4] != b'RIFX':
    fail('not RIFX')
size = struct.unpack('>I', data[4:8])[0]
if 8 + size != len(data):
    fail('form size %d, file %d' % (size, len(data)))
out.append('form ' + data[8:12].decode('latin-1'))
walk(12, len(data))
print('\n'.join(out))
