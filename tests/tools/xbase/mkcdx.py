#!/usr/bin/python3
"""Minimal compound-index (CDX) writer written from the format notes in
the project's xBase format notes, used only to probe third-party readers.
Usage: mkcdx.py out.cdx  (tags are defined by build() callers)"""
import struct, datetime

PAGE = 512

def enc_char(s, keylen, cp='cp1252'):
    b = s.encode(cp) if isinstance(s, str) else bytes(s)
    return (b + b' ' * keylen)[:keylen]

def enc_double(v):
    v = float(v)
    if v == 0.0:
        v = 0.0                       # fold -0.0 into +0.0
    b = bytearray(struct.pack('>d', v))
    if v >= 0:
        b[0] ^= 0x80
    else:
        b = bytearray(x ^ 0xFF for x in b)
    return bytes(b)

def jdn(d):
    return 0 if d is None else d.toordinal() + 1721425

def enc_date(d):
    return enc_double(jdn(d))

def bit_length(n):
    return n.bit_length()

class Leaf:
    pass

def leaf_params(keylen, maxrec):
    bits = bit_length(keylen)
    nbytes = 5 if bits > 12 else (4 if bits > 8 else 3)
    recbits = nbytes * 8 - 2 * bits
    while maxrec > (1 << recbits) - 1:
        nbytes += 1
        recbits += 8
    return nbytes, recbits, bits, bits

def trail_count(key, filler):
    n = 0
    while n < len(key) and key[len(key) - 1 - n] == filler:
        n += 1
    return n

def build_leaves(entries, keylen, filler, packtrail=False):
    """entries: sorted list of (keybytes, recno). Returns list of page bodies
    (without sibling pointers) as dicts."""
    maxrec = max([r for _, r in entries], default=0)
    nbytes, recbits, dupbits, trlbits = leaf_params(keylen, maxrec)
    pages = []
    cur = None
    prev = None; prev_trl = keylen
    for key, rec in entries:
        trl = trail_count(key, filler)
        if cur is not None and cur['n'] > 0:
            dup = 0
            lim = keylen - trl if packtrail else keylen - max(trl, prev_trl)
            while dup < lim and key[dup] == prev[dup]:
                dup += 1
        else:
            dup = 0
        need = nbytes + keylen - dup - trl
        if cur is None or need > cur['free']:
            cur = {'n': 0, 'free': PAGE - 24, 'info': bytearray(), 'keys': bytearray(), 'last': None}
            pages.append(cur)
            dup = 0
            need = nbytes + keylen - trl
        v = rec | (dup << recbits) | (trl << (recbits + dupbits))
        cur['info'] += v.to_bytes(nbytes, 'little')
        cur['keys'] = bytearray(key[dup:keylen - trl]) + cur['keys']
        cur['free'] -= need
        cur['n'] += 1
        cur['last'] = (key, rec)
        prev, prev_trl = key, trl
    if not pages:
        pages.append({'n': 0, 'free': PAGE - 24, 'info': bytearray(), 'keys': bytearray(), 'last': None})
    for p in pages:
        p.update(nbytes=nbytes, recbits=recbits, dupbits=dupbits, trlbits=trlbits)
    return pages

def leaf_bytes(p, attr, left, right):
    hdr = struct.pack('<HHii', attr, p['n'], left, right)
    hdr += struct.pack('<HI', p['free'], (1 << p['recbits']) - 1)
    hdr += bytes([(1 << p['dupbits']) - 1, (1 << p['trlbits']) - 1,
                  p['recbits'], p['dupbits'], p['trlbits'], p['nbytes']])
    body = hdr + p['info']
    body += b'\0' * (PAGE - len(body) - len(p['keys'])) + p['keys']
    assert len(body) == PAGE
    return body

def int_bytes(items, keylen, attr, left, right, filler):
    b = struct.pack('<HHii', attr, len(items), left, right)
    for key, rec, child in items:
        b += key + struct.pack('>II', rec, child)
    return b + b'\0' * (PAGE - len(b))

class Writer:
    def __init__(self):
        self.buf = bytearray(1024)        # directory header placeholder

    def alloc(self, n=1):
        off = len(self.buf)
        self.buf += b'\0' * (PAGE * n)
        return off

    def put(self, off, data):
        self.buf[off:off + len(data)] = data

    def tree(self, entries, keylen, filler, packtrail=False):
        leaves = build_leaves(entries, keylen, filler, packtrail)
        offs = [self.alloc() for _ in leaves]
        single = len(leaves) == 1
        for i, p in enumerate(leaves):
            attr = 3 if single else 2
            self.put(offs[i], leaf_bytes(p, attr, offs[i - 1] if i else -1,
                                         offs[i + 1] if i + 1 < len(offs) else -1))
        if single:
            return offs[0]
        level = [(p['last'][0], p['last'][1], offs[i]) for i, p in enumerate(leaves)]
        maxk = (PAGE - 12) // (keylen + 8)
        while True:
            groups = [level[i:i + maxk] for i in range(0, len(level), maxk)]
            goffs = [self.alloc() for _ in groups]
            root = len(groups) == 1
            for i, g in enumerate(groups):
                self.put(goffs[i], int_bytes(g, keylen, 1 if root else 0,
                                             goffs[i - 1] if i else -1,
                                             goffs[i + 1] if i + 1 < len(goffs) else -1, filler))
            if root:
                return goffs[0]
            level = [(g[-1][0], g[-1][1], goffs[i]) for i, g in enumerate(groups)]

    def header(self, root, keylen, options, keyexpr, forexpr='', descending=False, sig=1):
        h = bytearray(1024)
        struct.pack_into('<iiIHBB', h, 0, root, 0, 0, keylen, options, sig)
        ke = keyexpr.encode('cp1252'); fe = forexpr.encode('cp1252')
        struct.pack_into('<HHHHH', h, 502, 1 if descending else 0,
                         len(ke) + 1, len(fe) + 1, 0, len(ke) + 1)
        h[512:512 + len(ke)] = ke
        h[512 + len(ke) + 1:512 + len(ke) + 1 + len(fe)] = fe
        return bytes(h)

    def add_tags(self, tags, packtrail=False):
        """tags: list of dict(name, keylen, filler, keyexpr, forexpr, unique, desc, entries)"""
        # directory leaf page is reserved first (right after the 1024-byte file header)
        dir_off = self.alloc()
        dirents = []
        for t in tags:
            hoff = self.alloc(2)
            root = self.tree(t['entries'], t['keylen'], t['filler'], packtrail)
            opts = 0x60 | (0x01 if t.get('unique') else 0) | (0x08 if t.get('forexpr') else 0)
            self.put(hoff, self.header(root, t['keylen'], opts, t['keyexpr'],
                                       t.get('forexpr', ''), t.get('desc', False)))
            dirents.append((enc_char(t['name'].upper(), 10), hoff))
        dirents.sort()
        pages = build_leaves(dirents, 10, 0x20, packtrail)
        assert len(pages) == 1, 'directory must fit one leaf in this probe'
        self.put(dir_off, leaf_bytes(pages[0], 3, -1, -1))
        self.put(0, self.header(dir_off, 10, 0xE0, '', ''))

def make_entries(rows, keyfn, forfn=None, unique=False):
    ents = []
    for recno, row in rows:
        if forfn and not forfn(row):
            continue
        ents.append((keyfn(row), recno))
    ents.sort()
    if unique:
        out = []; seen = set()
        for k, r in ents:
            if k not in seen:
                seen.add(k); out.append((k, r))
        ents = out
    return ents
