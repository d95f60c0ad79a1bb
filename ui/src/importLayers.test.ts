// @vitest-environment node
// The page's import layers. A folder is the first segment of a path under src/ (an area, frame/ or
// kit/; main.tsx is a node of its own); a file's relative imports of another folder's files are edges
// from its folder to theirs. The kit (formatting, dates, fields, print, export, the command client)
// imports no other folder but the command contract (contract/, which imports none); only main.tsx
// and the frame import the frame; neither the folders nor the
// files import each other in a cycle. `import type`, `export … from` and dynamic `import()` count;
// packages, virtual modules and files outside src/ do not. Tests and the tests' shared helpers
// (src/test/) are left out: they may reach anywhere. A failure names each import that breaks a rule,
// or one cycle step by step with the import that makes each step.
import { existsSync, readdirSync, readFileSync, statSync } from 'node:fs';
import { dirname, join, relative, resolve, sep } from 'node:path';
import ts from 'typescript';

const root = __dirname;

// Edges of a graph, each with the import that makes it.
type Graph = Map<string, Map<string, string>>;

interface Import {
  from: string; // path under src/, with forward slashes
  to: string;
  spec: string;
}

function sourceFiles(dir: string): string[] {
  return readdirSync(dir).flatMap((name) => {
    const full = join(dir, name);
    if (statSync(full).isDirectory()) {
      return full === join(root, 'test') ? [] : sourceFiles(full);
    }
    return /\.tsx?$/.test(name) && !/\.test\.tsx?$/.test(name) ? [full] : [];
  });
}

const candidates = ['', '.ts', '.tsx', '.d.ts', '/index.ts', '/index.tsx'];

function resolveRelative(fromFile: string, spec: string): string | null {
  const base = resolve(dirname(fromFile), spec);
  for (const ending of candidates) {
    const path = base + ending;
    if (existsSync(path) && statSync(path).isFile()) return path;
  }
  return null;
}

const underSrc = (path: string) => relative(root, path).split(sep).join('/');

function pageImports(): Import[] {
  return sourceFiles(root).flatMap((file) => {
    const { importedFiles } = ts.preProcessFile(readFileSync(file, 'utf8'), true, true);
    return importedFiles
      .filter(({ fileName }) => fileName.startsWith('./') || fileName.startsWith('../'))
      // What lies outside src/ is no layer of the page: the build's own output (generated/), which a
      // fresh clone does not have until the page is built.
      .filter(({ fileName }) => !relative(root, resolve(dirname(file), fileName)).startsWith('..'))
      .map(({ fileName }) => {
        const target = resolveRelative(file, fileName);
        if (!target) throw new Error(`${underSrc(file)} imports '${fileName}', which is no file`);
        return { from: underSrc(file), to: underSrc(target), spec: fileName };
      });
  });
}

const folderOf = (path: string) => path.split('/')[0];
const described = (i: Import) => `${i.from} imports '${i.spec}'`;

function graphOf(imports: Import[], node: (path: string) => string): Graph {
  const graph: Graph = new Map();
  for (const i of imports) {
    const from = node(i.from);
    const to = node(i.to);
    if (!graph.has(from)) graph.set(from, new Map());
    if (from !== to && !graph.get(from)!.has(to)) graph.get(from)!.set(to, described(i));
  }
  return graph;
}

// One cycle of the graph as the nodes along it, the first repeated at the end; empty when none.
function findCycle(graph: Graph): string[] {
  const marks = new Map<string, 'onPath' | 'done'>();
  const path: string[] = [];
  const visit = (node: string): string[] | null => {
    marks.set(node, 'onPath');
    path.push(node);
    for (const next of graph.get(node)?.keys() ?? []) {
      if (marks.get(next) === 'onPath') return [...path.slice(path.indexOf(next)), next];
      if (!marks.has(next)) {
        const cycle = visit(next);
        if (cycle) return cycle;
      }
    }
    path.pop();
    marks.set(node, 'done');
    return null;
  };
  for (const node of graph.keys()) {
    if (!marks.has(node)) {
      const cycle = visit(node);
      if (cycle) return cycle;
    }
  }
  return [];
}

function cycleSteps(graph: Graph, cycle: string[]): string[] {
  return cycle.slice(0, -1).map((node, k) => `${node} -> ${cycle[k + 1]}  (${graph.get(node)!.get(cycle[k + 1])})`);
}

describe('the page imports in layers', () => {
  const imports = pageImports();
  const folders = graphOf(imports, folderOf);

  test('the scan finds the page', () => {
    expect([...folders.keys()]).toEqual(expect.arrayContaining(['main.tsx', 'frame', 'kit', 'settings']));
  });

  // The command contract (contract/, written by the program) is the layer under the kit: it
  // imports nothing of the page.
  test('the kit imports only the kit and the command contract, which imports nothing', () => {
    const outside = imports.filter((i) => folderOf(i.from) === 'kit' && !['kit', 'contract'].includes(folderOf(i.to)));
    expect(outside.map(described)).toEqual([]);
    expect(imports.filter((i) => folderOf(i.from) === 'contract').map(described)).toEqual([]);
  });

  test('only main.tsx and the frame import the frame', () => {
    const inward = imports.filter(
      (i) => folderOf(i.to) === 'frame' && !['frame', 'main.tsx'].includes(folderOf(i.from)),
    );
    expect(inward.map(described)).toEqual([]);
  });

  test('no cycle between folders', () => {
    expect(cycleSteps(folders, findCycle(folders))).toEqual([]);
  });

  test('no cycle between files', () => {
    const files = graphOf(imports, (path) => path);
    expect(cycleSteps(files, findCycle(files))).toEqual([]);
  });
});

// The check itself: a cycle of three folders is found, and a chain is not taken for one.
test('the cycle finder finds a cycle through a chain, and none in the chain alone', () => {
  const graph: Graph = new Map([
    ['a', new Map([['b', 'a.ts']])],
    ['b', new Map([['c', 'b.ts']])],
  ]);
  expect(findCycle(graph)).toEqual([]);
  graph.set('c', new Map([['a', 'c.ts']]));
  expect(findCycle(graph)).toEqual(['a', 'b', 'c', 'a']);
  expect(cycleSteps(graph, findCycle(graph))).toEqual(['a -> b  (a.ts)', 'b -> c  (b.ts)', 'c -> a  (c.ts)']);
});
