import type { Plugin } from 'vite';

// Moves the page's script and style bundles into the HTML file itself. The desktop window
// loads the page from memory and the browser-mode server serves only "/", so a page that
// referred to any other file would break.

function escapeRegExp(text: string): string {
  return text.replace(/[.*+?^${}()|[\]\\]/g, '\\$&');
}

function refersTo(fileName: string, attr: 'src' | 'href', tag: 'script' | 'link'): RegExp {
  const closing = tag === 'script' ? '\\s*</script>' : '';
  return new RegExp(`<${tag}\\b[^>]*\\s${attr}="[^"]*${escapeRegExp(fileName)}"[^>]*>${closing}`, 'g');
}

export function inlinePage(): Plugin {
  return {
    name: 'tavro-inline-page',
    apply: 'build',
    enforce: 'post',
    generateBundle(_options, bundle) {
      const pages = Object.values(bundle).filter(
        (f) => f.type === 'asset' && f.fileName.endsWith('.html'),
      );
      for (const page of pages) {
        if (page.type !== 'asset') continue;
        let html = String(page.source);
        for (const [name, file] of Object.entries(bundle)) {
          if (file.type === 'chunk') {
            // "</script" inside the code would end the element early.
            const code = file.code.replace(/<\/script/gi, '<\\/script');
            const pattern = refersTo(file.fileName, 'src', 'script');
            if (!pattern.test(html)) continue;
            html = html.replace(pattern, () => `<script type="module">${code}</script>`);
            delete bundle[name];
          } else if (file.fileName.endsWith('.css')) {
            const css = String(file.source).replace(/<\/style/gi, '<\\/style');
            const pattern = refersTo(file.fileName, 'href', 'link');
            if (!pattern.test(html)) continue;
            html = html.replace(pattern, () => `<style>${css}</style>`);
            delete bundle[name];
          }
        }
        const left = Object.keys(bundle).filter((n) => n !== page.fileName && html.includes(n));
        if (left.length > 0) this.error(`${page.fileName} still refers to ${left.join(', ')}`);
        page.source = html;
      }
    },
  };
}
