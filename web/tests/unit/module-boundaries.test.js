import { readdirSync, readFileSync } from 'node:fs'
import { dirname, join, relative, resolve } from 'node:path'
import { fileURLToPath } from 'node:url'
import { describe, expect, it } from 'vitest'

// Reads the UI's sources and checks how their modules may depend on each other: only the
// native-commands module reaches the bridge, and the stores form layers (a store uses only stores
// below it, also through plain modules in between).

const root = resolve(dirname(fileURLToPath(import.meta.url)), '../..')
const SRC = 'src'
const INVOKE = 'src/bridge/invoke.js'
const NATIVE_COMMANDS = 'src/bridge/native-commands.js'
const isStore = (file) => file.startsWith('src/stores/')

function sourceFiles(dir = SRC) {
  return readdirSync(join(root, dir), { withFileTypes: true }).flatMap((entry) => {
    const path = `${dir}/${entry.name}`
    if (entry.isDirectory()) return sourceFiles(path)
    return /\.(js|vue)$/.test(entry.name) ? [path] : []
  })
}

// Static imports and re-exports, side-effect imports and dynamic imports with a literal path.
const IMPORT = /\bimport\s*(?:[\w*{}\s,]*?\s*from\s*)?['"]([^'"]+)['"]|\bexport\s*[\w*{}\s,]*?\s*from\s*['"]([^'"]+)['"]|\bimport\(\s*['"`]([^'"`$]+)['"`]\s*\)/g

// The source file an import names, or null for a package.
function resolveImport(from, specifier) {
  let path
  if (specifier.startsWith('@/')) path = `${SRC}/${specifier.slice(2)}`
  else if (specifier.startsWith('.')) path = relative(root, resolve(root, dirname(from), specifier)).split('\\').join('/')
  else return null
  return path
}

function importGraph(files) {
  const graph = new Map()
  for (const file of files) {
    const text = readFileSync(join(root, file), 'utf8')
    const targets = new Set()
    for (const match of text.matchAll(IMPORT)) {
      const target = resolveImport(file, match[1] ?? match[2] ?? match[3])
      if (target) targets.add(target)
    }
    graph.set(file, [...targets])
  }
  return graph
}

// For each store, the stores it reaches through plain modules only (not through other stores).
function storeGraph(graph) {
  const edges = new Map()
  for (const store of [...graph.keys()].filter(isStore)) {
    const reached = new Set()
    const seen = new Set([store])
    const stack = [...(graph.get(store) ?? [])]
    while (stack.length) {
      const next = stack.pop()
      if (seen.has(next)) continue
      seen.add(next)
      if (isStore(next)) reached.add(next)
      else stack.push(...(graph.get(next) ?? []))
    }
    edges.set(store, [...reached].sort())
  }
  return edges
}

// One cycle of the graph as a path that starts and ends at the same node, or null.
function findCycle(edges) {
  const state = new Map()
  const path = []
  function visit(node) {
    state.set(node, 'open')
    path.push(node)
    for (const next of edges.get(node) ?? []) {
      if (state.get(next) === 'open') return [...path.slice(path.indexOf(next)), next]
      if (!state.has(next)) {
        const cycle = visit(next)
        if (cycle) return cycle
      }
    }
    path.pop()
    state.set(node, 'done')
    return null
  }
  for (const node of edges.keys()) {
    if (!state.has(node)) {
      const cycle = visit(node)
      if (cycle) return cycle
    }
  }
  return null
}

const graph = importGraph(sourceFiles())

describe('module boundaries', () => {
  it('let only the native-commands module import the bridge', () => {
    const importers = [...graph].filter(([, targets]) => targets.includes(INVOKE)).map(([file]) => file)
    expect(importers).toEqual([NATIVE_COMMANDS])
  })

  it('keep the store imports free of cycles', () => {
    const stores = storeGraph(graph)
    // The reading itself works: a store import that the cameras store is known to make is found.
    expect(stores.get('src/stores/cameras.js')).toContain('src/stores/devices.js')
    expect(findCycle(stores)).toBeNull()
  })

  it('leave sockets and peer connections to the services', () => {
    const opening = [...graph.keys()]
      .filter(isStore)
      .filter((file) => /new\s+(WebSocket|RTCPeerConnection)\b/.test(readFileSync(join(root, file), 'utf8')))
    expect(opening).toEqual([])
  })

  it.each([
    ['a chain', [['a', ['b']], ['b', ['c']], ['c', []]], null],
    ['two stores using each other', [['a', ['b']], ['b', ['a']]], ['a', 'b', 'a']],
    ['a longer loop behind a chain', [['a', ['b']], ['b', ['c']], ['c', ['d']], ['d', ['b']]], ['b', 'c', 'd', 'b']],
    ['a store shared by two others', [['a', ['b', 'c']], ['b', ['d']], ['c', ['d']], ['d', []]], null],
  ])('find a cycle in %s only when there is one', (_, edges, cycle) => {
    expect(findCycle(new Map(edges))).toEqual(cycle)
  })
})
