// The engine's tokens checked against an independent JWT library (jose), for every algorithm the
// engine supports: what the engine signs, jose verifies; what jose signs, the engine's token
// authentication accepts through a token definition, and refuses when forged or expired.
// Usage: JWT_CROSS_BIN=<path to jwt_cross> node --test cross_check.test.mjs
import { test, after } from 'node:test'
import assert from 'node:assert/strict'
import { execFileSync } from 'node:child_process'
import { createPrivateKey, createPublicKey, createSecretKey, generateKeyPairSync, randomBytes } from 'node:crypto'
import { mkdtempSync, rmSync, writeFileSync } from 'node:fs'
import { tmpdir } from 'node:os'
import { join } from 'node:path'
import { SignJWT, decodeProtectedHeader, jwtVerify } from 'jose'

const bin = process.env.JWT_CROSS_BIN
assert.ok(bin, 'JWT_CROSS_BIN names the jwt_cross program')
const work = mkdtempSync(join(tmpdir(), 'tolvane-jose-'))
after(() => rmSync(work, { recursive: true, force: true }))

const refused = 'refused InvalidAuth: There was a problem with authentication'
let fileSeq = 0
function keyFile(text) {
  const path = join(work, `key-${++fileSeq}`)
  writeFileSync(path, text)
  return path
}
const cross = (args, input = '') => execFileSync(bin, args, { input, encoding: 'utf8' }).trimEnd()

// A fresh key of each family: the private key for the signer, the public one (or the shared
// secret) for the verifier, each as a key object for jose and as the text the engine reads.
function keysFor(alg) {
  if (alg.startsWith('HS')) {
    const secret = randomBytes(48).toString('base64url')
    const key = createSecretKey(Buffer.from(secret))
    return { signKey: key, verifyKey: key, signText: secret, verifyText: secret }
  }
  const options = {
    RS: ['rsa', { modulusLength: 2048 }],
    PS: ['rsa', { modulusLength: 2048 }],
    ES256: ['ec', { namedCurve: 'P-256' }],
    ES384: ['ec', { namedCurve: 'P-384' }],
    ES512: ['ec', { namedCurve: 'P-521' }],
    EdDSA: ['ed25519', {}],
  }
  const [type, params] = options[alg] ?? options[alg.slice(0, 2)]
  // The pair comes back as text, and jose gets key objects read from that text. Node 20 can deadlock
  // when a key object of the generated pair is exported as JWK (as jose does): the export holds the
  // key's lock while a garbage collection it triggers frees the generating job, which takes the same
  // lock. Keys read back from text belong to no job.
  const { privateKey: signText, publicKey: verifyText } = generateKeyPairSync(type, {
    ...params,
    privateKeyEncoding: { type: 'pkcs8', format: 'pem' },
    publicKeyEncoding: { type: 'spki', format: 'pem' },
  })
  return { signKey: createPrivateKey(signText), verifyKey: createPublicKey(verifyText), signText, verifyText }
}

const algorithms = ['HS256', 'HS384', 'HS512', 'RS256', 'RS384', 'RS512', 'PS256', 'PS384', 'PS512', 'ES256', 'ES384', 'ES512', 'EdDSA']
const now = () => Math.floor(Date.now() / 1000)

for (const alg of algorithms) {
  test(`${alg}: the engine's token verifies with jose`, async () => {
    const keys = keysFor(alg)
    const claims = { iss: 'RereraRE', iat: now(), exp: now() + 600, NS: 'n', DB: 'd', TK: 'tk_cross', RL: ['Viewer'] }
    const token = cross(['sign', alg, keyFile(keys.signText)], JSON.stringify(claims))
    assert.deepEqual(decodeProtectedHeader(token), { typ: 'JWT', alg })
    const { payload } = await jwtVerify(token, keys.verifyKey, { algorithms: [alg], issuer: 'RereraRE' })
    assert.deepEqual(payload, claims)
    // Another key of the same kind does not verify it.
    await assert.rejects(jwtVerify(token, keysFor(alg).verifyKey, { algorithms: [alg] }))
  })

  test(`${alg}: jose's token signs the engine in through a token definition`, async () => {
    const keys = keysFor(alg)
    const key = keyFile(keys.verifyText)
    const exp = now() + 600
    const signed = (claims, signKey = keys.signKey) =>
      new SignJWT(claims).setProtectedHeader({ alg, typ: 'JWT' }).setIssuedAt().setExpirationTime(exp).sign(signKey)
    const token = await signed({ NS: 'n', DB: 'd', TK: 'tk_cross', RL: ['Editor'] })
    assert.equal(cross(['verify', alg, key, token]), `ok /ns:n/db:d/Actor::tk_cross(Editor) ${exp}`)

    // Forged: signed with another key, or its claims changed after signing.
    assert.equal(cross(['verify', alg, key, await signed({ NS: 'n', DB: 'd', TK: 'tk_cross' }, keysFor(alg).signKey)]), refused)
    const [head, , signature] = token.split('.')
    const changed = Buffer.from(JSON.stringify({ NS: 'n', DB: 'd', TK: 'tk_cross', RL: ['Owner'], exp })).toString('base64url')
    assert.equal(cross(['verify', alg, key, `${head}.${changed}.${signature}`]), refused)
    // Expired a while ago, or without an expiry at all.
    const expired = await new SignJWT({ NS: 'n', DB: 'd', TK: 'tk_cross' }).setProtectedHeader({ alg, typ: 'JWT' }).setExpirationTime(now() - 120).sign(keys.signKey)
    assert.equal(cross(['verify', alg, key, expired]), refused)
    const endless = await new SignJWT({ NS: 'n', DB: 'd', TK: 'tk_cross' }).setProtectedHeader({ alg, typ: 'JWT' }).sign(keys.signKey)
    assert.equal(cross(['verify', alg, key, endless]), refused)
  })
}

test('a token of one algorithm does not pass a definition of another', async () => {
  const rsa = keysFor('RS256')
  const token = await new SignJWT({ NS: 'n', DB: 'd', TK: 'tk_cross' }).setProtectedHeader({ alg: 'RS256', typ: 'JWT' }).setExpirationTime('10m').sign(rsa.signKey)
  // The same RSA key defined for PS256, and its PEM text used as an HMAC secret.
  assert.equal(cross(['verify', 'PS256', keyFile(rsa.verifyText), token]), refused)
  assert.equal(cross(['verify', 'HS256', keyFile(rsa.verifyText), token]), refused)
  // A not-before later than now is refused until then.
  const ec = keysFor('ES256')
  const early = await new SignJWT({ NS: 'n', DB: 'd', TK: 'tk_cross' }).setProtectedHeader({ alg: 'ES256', typ: 'JWT' }).setNotBefore(now() + 300).setExpirationTime('10m').sign(ec.signKey)
  assert.equal(cross(['verify', 'ES256', keyFile(ec.verifyText), early]), refused)
})

test("a sign-in token verifies with jose under the user's key, with the claims of a sign-in", async () => {
  const [token, code] = cross(['signin']).split('\n')
  assert.deepEqual(decodeProtectedHeader(token), { typ: 'JWT', alg: 'HS512' })
  const { payload } = await jwtVerify(token, createSecretKey(Buffer.from(code)), { algorithms: ['HS512'], issuer: 'RereraRE' })
  assert.deepEqual(Object.keys(payload).sort(), ['DB', 'ID', 'NS', 'exp', 'iat', 'iss', 'jti', 'nbf'])
  assert.deepEqual([payload.NS, payload.DB, payload.ID], ['n', 'd', 'person_one'])
  assert.ok(payload.exp > now() && payload.exp <= now() + 3600 && payload.nbf <= now() + 1)
  assert.match(payload.jti, /^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/)
  await assert.rejects(jwtVerify(token, createSecretKey(Buffer.from(`${code}x`)), { algorithms: ['HS512'] }))
})
