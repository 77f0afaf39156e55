// Serves the built UI (../dist) on 127.0.0.1 the way the desktop shell answers its embedded files:
// one trailing "/" dropped, the path percent-decoded, "" meaning "/index.html", then the path,
// the path + ".html", the path + "/index.html" and finally "/index.html" itself, so a reload at a
// route such as "/watching" gets the index page. End-to-end tests start it, open `page.url + path`
// in Chromium and stop it:
//
//   const pages = await startPageServer()          // or startPageServer({ root: '/some/dist' })
//   await page.goto(`${pages.url}/`)
//   await pages.stop()
import http from 'node:http'
import { existsSync, readFileSync, statSync } from 'node:fs'
import { extname, resolve, sep } from 'node:path'
import { fileURLToPath } from 'node:url'

export const distDir = fileURLToPath(new URL('../../../dist', import.meta.url))

const types = {
  '.html': 'text/html',
  '.js': 'text/javascript',
  '.css': 'text/css',
  '.svg': 'image/svg+xml',
  '.png': 'image/png',
  '.mp3': 'audio/mpeg',
}

function decodePath(path) {
  // Bytes that are not UTF-8 become replacement characters, as in the shell.
  const bytes = []
  for (let i = 0; i < path.length; i++) {
    if (path[i] === '%' && /^[0-9a-fA-F]{2}$/.test(path.slice(i + 1, i + 3))) {
      bytes.push(parseInt(path.slice(i + 1, i + 3), 16))
      i += 2
    } else {
      bytes.push(...Buffer.from(path[i]))
    }
  }
  return new TextDecoder('utf-8').decode(Uint8Array.from(bytes))
}

export function lookup(root, requestPath) {
  let path = decodePath(requestPath.endsWith('/') ? requestPath.slice(0, -1) : requestPath)
  if (path === '') path = '/index.html'
  for (const candidate of [path, `${path}.html`, `${path}/index.html`, '/index.html']) {
    const file = resolve(root, `.${candidate}`)
    // Nothing outside the served folder, whatever the path says.
    if (file !== root && !file.startsWith(root + sep)) continue
    if (existsSync(file) && statSync(file).isFile()) return file
  }
  return null
}

export async function startPageServer({ root = distDir } = {}) {
  const base = resolve(root)
  const requests = []
  const server = http.createServer((req, res) => {
    const path = req.url.split('?')[0]
    requests.push(path)
    const file = lookup(base, path)
    if (!file) {
      res.writeHead(404)
      res.end()
      return
    }
    res.writeHead(200, { 'Content-Type': types[extname(file)] ?? 'application/octet-stream' })
    res.end(readFileSync(file))
  })
  await new Promise((r) => server.listen(0, '127.0.0.1', r))
  const { port } = server.address()
  return {
    url: `http://127.0.0.1:${port}`,
    requests,
    async stop() {
      server.closeAllConnections()
      await new Promise((r) => server.close(r))
    },
  }
}
